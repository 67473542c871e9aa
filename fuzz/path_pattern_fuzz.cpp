// Fuzzes the route path patterns: a pattern and a path from one input (split at the first NUL).
// Matching must end, and a pattern without wildcards or sets matches exactly itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/http/path_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantel::http;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto nul = input.find('\0');
  std::string_view pattern = input.substr(0, nul);
  std::string_view path = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  matchesPattern(normalizePattern(pattern), path);
  if (pattern.find_first_of("*?[") == std::string_view::npos && !matchesPattern(pattern, pattern)) std::abort();
  return 0;
}
