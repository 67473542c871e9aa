// GetLogo for images of 20 KB, 200 KB and 2 MB (its Base64 text kept between calls while the file
// is unchanged), loading and encoding a file read for the first time, and, in the same run, a plain
// read of the same file, so both costs show as ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "base/application_folder.h"
#include "service/ByteUtils.h"
#include "service/VantelSOAPDataModule.h"
#include "service/base64.h"

namespace {

namespace fs = std::filesystem;

struct ImageFolder {
  fs::path folder;
  explicit ImageFolder(size_t bytes) {
    std::string templ = (fs::temp_directory_path() / "vantel-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    folder = templ;
    std::mt19937 random(42);
    std::string content(bytes, '\0');
    for (auto& c : content) c = static_cast<char>(random());
    std::ofstream(folder / "logotipo.jpg", std::ios::binary) << content;
  }
  ~ImageFolder() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

void BM_GetLogo(benchmark::State& state) {
  ImageFolder images(static_cast<size_t>(state.range(0)));
  vantel::setApplicationFolder(images.folder);
  for (auto _ : state) {
    vantel::TVantelSOAPDataModule service;
    std::string logo = service.GetLogo();
    benchmark::DoNotOptimize(logo.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A file read for the first time: loading in 1024-byte blocks and encoding, without the kept text.
void BM_LoadAndEncode(benchmark::State& state) {
  ImageFolder images(static_cast<size_t>(state.range(0)));
  auto path = images.folder / "logotipo.jpg";
  for (auto _ : state) {
    std::string text = vantel::base64Encode(vantel::FileToByteArray(path));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The floor: open, size and read the whole file in one call.
void BM_PlainRead(benchmark::State& state) {
  ImageFolder images(static_cast<size_t>(state.range(0)));
  auto path = images.folder / "logotipo.jpg";
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    std::vector<char> bytes(static_cast<size_t>(st.st_size));
    ssize_t got = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    benchmark::DoNotOptimize(got);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_GetLogo)->Arg(20 << 10)->Arg(200 << 10)->Arg(2 << 20);
BENCHMARK(BM_LoadAndEncode)->Arg(20 << 10)->Arg(200 << 10)->Arg(2 << 20);
BENCHMARK(BM_PlainRead)->Arg(20 << 10)->Arg(200 << 10)->Arg(2 << 20);

}  // namespace
