/*
 * Resolves the /proc/self/exe link; a failed read gives an empty path, not an exception.
 */
#include "base/application_folder.h"

namespace vantel {

std::filesystem::path executablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace vantel
