#include "service/image_cache.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "service/ByteUtils.h"
#include "service/base64.h"

namespace vantel {
namespace {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

struct CachedImage {
  FileIdentity identity;
  std::shared_ptr<const std::string> base64;
};

constexpr size_t kMaxCachedFiles = 16;

std::mutex cacheMutex;
std::unordered_map<std::string, CachedImage>& cache() {
  static std::unordered_map<std::string, CachedImage> images;
  return images;
}

std::optional<FileIdentity> identityOf(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

}  // namespace

std::optional<std::string> imageFileAsBase64(const std::filesystem::path& file) {
  auto before = identityOf(file);
  if (!before) return std::nullopt;
  {
    std::lock_guard lock(cacheMutex);
    if (auto hit = cache().find(file.string()); hit != cache().end() && hit->second.identity == *before) {
      return *hit->second.base64;
    }
  }
  auto bytes = FileToByteArray(file);
  auto text = std::make_shared<const std::string>(bytes.empty() ? std::string() : base64Encode(bytes));
  // Kept only when the file did not change while it was read.
  if (auto after = identityOf(file); after && *after == *before) {
    std::lock_guard lock(cacheMutex);
    if (cache().size() >= kMaxCachedFiles) cache().clear();
    cache()[file.string()] = CachedImage{*before, text};
  }
  return *text;
}

}  // namespace vantel
