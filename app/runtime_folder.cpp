#include "app/runtime_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantel {
namespace {

bool absolute(const char* path) { return path != nullptr && *path == '/'; }

// HOME, else the home folder of this user's account.
std::filesystem::path homeFolder() {
  if (const char* home = std::getenv("HOME"); absolute(home)) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      absolute(found->pw_dir)) {
    return found->pw_dir;
  }
  throw std::runtime_error("No runtime folder: neither XDG_RUNTIME_DIR nor a home folder is known");
}

void makeFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("Cannot create " + folder.string() + ": " + std::strerror(errno));
  }
}

// The folder where the program's folder is made when there is no runtime directory: the user's
// cache folder, which only the user can create entries in (it is made owner-only when missing; one
// that another user owns, or that others may write in, is refused: they could replace the
// program's folder in it).
std::filesystem::path fallbackParent() {
  std::filesystem::path cache = homeFolder() / ".cache";
  makeFolder(cache);
  struct stat st {};
  if (::stat(cache.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022) != 0) {
    throw std::runtime_error("Unsafe cache folder " + cache.string() +
                             ": it must be a folder of this user that no one else may write in");
  }
  return cache;
}

// The folder's place: in the runtime directory, else in the user's cache folder (made when
// `create`, which the lookup of a running server never does).
std::filesystem::path folderPlace(bool create) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (absolute(runtime)) return std::filesystem::path(runtime) / kRuntimeFolderName;
  return (create ? fallbackParent() : homeFolder() / ".cache") / kRuntimeFolderName;
}

void checkOwnerOnly(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0) {
    throw std::runtime_error("Unsafe runtime folder " + folder.string() + ": it must be a folder of this user only");
  }
}

}  // namespace

std::filesystem::path runtimeFolder() {
  std::filesystem::path folder = folderPlace(true);
  makeFolder(folder);
  checkOwnerOnly(folder);
  return folder;
}

std::optional<std::filesystem::path> existingRuntimeFolder() {
  std::filesystem::path folder = folderPlace(false);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
  checkOwnerOnly(folder);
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
