// The main function of the Google Benchmark programs: the allocator is tuned as the server tunes it
// at start, so the figures are those of the server's own memory behaviour.
#include <benchmark/benchmark.h>

#include "app/memory_tuning.h"

int main(int argc, char** argv) {
  vantel::tuneMemoryAllocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
