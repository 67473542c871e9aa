#include "app/runtime_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vantel {

std::filesystem::path runtimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path folder = runtime != nullptr && *runtime == '/'
                                     ? std::filesystem::path(runtime) / kRuntimeFolderName
                                     : std::filesystem::temp_directory_path() /
                                           (std::string(kRuntimeFolderName) + "-" + std::to_string(::getuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("Cannot create " + folder.string() + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0) {
    throw std::runtime_error("Unsafe runtime folder " + folder.string() + ": it must be a folder of this user only");
  }
  return folder;
}

std::unique_ptr<InstanceClaim> InstanceClaim::claim(const std::filesystem::path& folder) {
  std::string lock = (folder / "instance.lock").string();
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("Cannot open " + lock + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    if (errno == EWOULDBLOCK) return nullptr;
    throw std::runtime_error("Cannot lock " + lock + ": " + std::strerror(errno));
  }
  return std::unique_ptr<InstanceClaim>(new InstanceClaim(fd));
}

InstanceClaim::~InstanceClaim() { ::close(fd_); }

}  // namespace vantel
