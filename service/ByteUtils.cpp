#include "service/ByteUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantel {
namespace {

constexpr size_t kBlockSize = 1024;

struct FileDescriptor {
  int fd;
  ~FileDescriptor() { ::close(fd); }
};

// The message names the file but not its folder: it may travel to a client in a fault.
[[noreturn]] void raise(const char* what, const std::filesystem::path& file, int error) {
  throw InOutError(std::string(what) + " \"" + file.filename().string() + "\". " + std::strerror(error));
}

}  // namespace

std::vector<std::uint8_t> FileToByteArray(const std::filesystem::path& FileName) {
  int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) raise("Cannot open file", FileName, errno);
  FileDescriptor file{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) raise("Cannot read file", FileName, errno);

  std::vector<std::uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t filled = 0;
  while (filled < bytes.size()) {
    size_t ask = std::min(kBlockSize, bytes.size() - filled);
    ssize_t got = ::read(fd, bytes.data() + filled, ask);
    if (got < 0) {
      if (errno == EINTR) continue;
      raise("Cannot read file", FileName, errno);
    }
    filled += static_cast<size_t>(got);
    if (static_cast<size_t>(got) < ask) break;  // the end of the file
  }
  // A file that shrank while it was read gives what it held, without padding.
  bytes.resize(filled);
  return bytes;
}

}  // namespace vantel
