// A file opened for reading, closed with the object; not inherited by programs the process starts.
// Failures throw std::system_error with the system's error number in the generic category, so the
// message reads the same on every platform ("No such file or directory"). One source file per
// platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vantel {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::filesystem::path& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  std::uint64_t size() const;
  // Up to `count` bytes into `buffer`; fewer only at the end of the file.
  std::size_t read(void* buffer, std::size_t count);

 private:
  int fd_;
};

// The whole content of a file, read through ReadOnlyFile; throws as it does.
std::string readWholeFile(const std::filesystem::path& path);

}  // namespace vantel
