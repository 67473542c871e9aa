// Path patterns of routes: "*" for any run of characters, "?" for one character, "[...]" for a set
// with ranges ("a-z") that "!" at its start turns into its complement; everything else stands for
// itself. A pattern matches the whole path; letters match without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace vantel::http {

// The pattern as routes use it: every "\" made "/", and a "/" put in front when it has none.
std::string normalizePattern(std::string_view pattern);

// Whether the pattern matches the whole path, letters compared without regard to case.
bool matchesPattern(std::string_view pattern, std::string_view path);

}  // namespace vantel::http
