/*
 * Keeps one C runtime descriptor open for the object's lifetime, and fills each request with as
 * many _read calls as it takes. Binary mode matters: text mode would turn CR LF into LF and stop
 * at a Ctrl+Z byte.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "base/read_only_file.h"

namespace vantel {

// The C runtime's file calls, with the path in UTF-16 and errno set as on other systems.
ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path)
    : fd_(_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category());
}

ReadOnlyFile::~ReadOnlyFile() { _close(fd_); }

std::uint64_t ReadOnlyFile::size() const {
  struct _stat64 st {};
  if (_fstat64(fd_, &st) != 0) throw std::system_error(errno, std::generic_category());
  return static_cast<std::uint64_t>(st.st_size);
}

std::size_t ReadOnlyFile::read(void* buffer, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    // _read returns an int and refuses counts above INT_MAX, so a larger request is read in
    // several pieces.
    unsigned ask = count - filled > INT_MAX ? INT_MAX : static_cast<unsigned>(count - filled);
    int got = _read(fd_, static_cast<char*>(buffer) + filled, ask);
    if (got < 0) throw std::system_error(errno, std::generic_category());
    // End of file: what has been filled so far is returned, possibly 0.
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

}  // namespace vantel
