/*
 * Answers from a map when the file's current identity equals the stored one, and otherwise reads
 * and encodes the file. The identity is taken again after the read to decide whether the text is
 * stored. The mutex covers the map accesses, while file reading and encoding run outside it.
 */
#include "service/image_cache.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/file_identity.h"
#include "service/ByteUtils.h"
#include "service/base64.h"

namespace vantel {
namespace {

struct CachedImage {
  FileIdentity identity;
  std::shared_ptr<const std::string> base64;
};

constexpr size_t kMaxCachedFiles = 16;

std::mutex cacheMutex;
std::unordered_map<std::filesystem::path::string_type, CachedImage>& cache() {
  static std::unordered_map<std::filesystem::path::string_type, CachedImage> images;
  return images;
}

std::optional<FileIdentity> identityOf(const std::filesystem::path& file) {
  std::optional<FileIdentity> identity = fileIdentityOf(file);
  // A directory counts as no file, so the caller gets nothing.
  if (identity && identity->directory) return std::nullopt;
  return identity;
}

}  // namespace

std::optional<std::string> imageFileAsBase64(const std::filesystem::path& file) {
  auto before = identityOf(file);
  if (!before) return std::nullopt;
  {
    std::lock_guard lock(cacheMutex);
    if (auto hit = cache().find(file.native()); hit != cache().end() && hit->second.identity == *before) {
      return *hit->second.base64;
    }
  }
  auto bytes = FileToByteArray(file);
  auto text = std::make_shared<const std::string>(bytes.empty() ? std::string() : base64Encode(bytes));
  // Kept only when the file did not change while it was read.
  if (auto after = identityOf(file); after && *after == *before) {
    std::lock_guard lock(cacheMutex);
    // A full map is emptied whole, so storing a 17th distinct file leaves one entry.
    if (cache().size() >= kMaxCachedFiles) cache().clear();
    cache()[file.native()] = CachedImage{*before, text};
  }
  return *text;
}

}  // namespace vantel
