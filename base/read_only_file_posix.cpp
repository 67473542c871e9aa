/*
 * Owns one descriptor from constructor to destructor; successive reads carry on from its current
 * position.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/read_only_file.h"

namespace vantel {

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  // A constructor that throws leaves no object to destroy, so the destructor never closes -1.
  if (fd_ < 0) throw std::system_error(errno, std::generic_category());
}

ReadOnlyFile::~ReadOnlyFile() { ::close(fd_); }

std::uint64_t ReadOnlyFile::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw std::system_error(errno, std::generic_category());
  return static_cast<std::uint64_t>(st.st_size);
}

std::size_t ReadOnlyFile::read(void* buffer, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    ssize_t got = ::read(fd_, static_cast<char*>(buffer) + filled, count - filled);
    // A signal arrived before any byte was read: the same request is made again, with what is
    // already filled kept.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::system_error(errno, std::generic_category());
    // Zero means end of file, the one way to return fewer than `count` bytes.
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

}  // namespace vantel
