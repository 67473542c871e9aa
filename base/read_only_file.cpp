/*
 * Appends blocks of up to 4096 bytes until a read returns 0, without asking for the size.
 */
#include "base/read_only_file.h"

namespace vantel {

std::string readWholeFile(const std::filesystem::path& path) {
  ReadOnlyFile in(path);
  std::string text;
  char buffer[4096];
  while (std::size_t n = in.read(buffer, sizeof buffer)) text.append(buffer, n);
  return text;
}

}  // namespace vantel
