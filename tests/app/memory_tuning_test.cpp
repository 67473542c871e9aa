#include "app/memory_tuning.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantel {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = false;  // the sanitizers bring an allocator of their own
#else
constexpr bool kOwnAllocator = true;
#endif

// The allocator is tuned as the program does it, before any thread starts.
const bool tuned = (tuneMemoryAllocator(), true);

long residentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * 4;
}

// Request bodies that an I/O thread read piece by piece from many connections at once (an attack
// holding them), among small blocks that outlive them, go back to the system once they are freed
// (on another thread) and given back: none of it stays at the top of the I/O thread's heap.
TEST(MemoryTuning, BodiesAnIOThreadReadAreGivenBack) {
  if (!kOwnAllocator) GTEST_SKIP() << "sanitizer allocator";
  ASSERT_TRUE(tuned);
  const long before = residentKilobytes();
  std::vector<std::string> bodies(100);
  std::vector<std::unique_ptr<char[]>> lasting;
  std::thread([&] {
    const std::string piece(8 << 10, 'x');
    for (int round = 0; round < 24; ++round)  // 192 KiB each, about 19 MiB in all
      for (std::string& body : bodies) {
        body.append(piece);
        lasting.emplace_back(new char[64]);
      }
  }).join();
  const long held = residentKilobytes() - before;
  std::thread([&] { std::vector<std::string>().swap(bodies); }).join();
  std::thread(giveBackFreeMemory).join();
  EXPECT_GT(held, 16 * 1024) << "the bodies were never resident";
  EXPECT_LT(residentKilobytes() - before, 4 * 1024) << "held " << held << " KiB at the peak";
}

}  // namespace
}  // namespace vantel
