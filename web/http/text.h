// Small text helpers of the HTTP layer: list items and URL decoding.
#pragma once

#include <string>
#include <string_view>

namespace vantel::http {

// The text of a list up to the first separator, which is taken off `rest` with it; the whole rest
// (then left empty) when there is no separator.
std::string_view takeItem(std::string_view& rest, char separator);

// Replaces every "%" followed by two hex digits with that byte; anything else stays as it is.
std::string percentDecode(std::string_view text);
// As percentDecode, and "+" stands for a blank (form and query encoding).
std::string formDecode(std::string_view text);

}  // namespace vantel::http
