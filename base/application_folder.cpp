#include "base/application_folder.h"

#include <mutex>

namespace vantel {
namespace {

std::mutex folderMutex;
std::filesystem::path& overriddenFolder() {
  static std::filesystem::path folder;
  return folder;
}

}  // namespace

std::filesystem::path applicationFolder() {
  {
    std::lock_guard lock(folderMutex);
    if (!overriddenFolder().empty()) return overriddenFolder();
  }
  // Looked up once: every call and every database visit asks for it.
  static const std::filesystem::path folder = executablePath().parent_path();
  return folder;
}

void setApplicationFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(folderMutex);
  overriddenFolder() = folder;
}

}  // namespace vantel
