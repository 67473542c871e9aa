// Small text helpers of the HTTP layer: ASCII case folding, trimming, URL decoding.
#pragma once

#include <string>
#include <string_view>

namespace vantel::http {

std::string toUpperAscii(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string_view trimBlanks(std::string_view text);  // spaces and tabs on both sides
// The text of a list up to the first separator, which is taken off `rest` with it; the whole rest
// (then left empty) when there is no separator.
std::string_view takeItem(std::string_view& rest, char separator);

// Replaces every "%" followed by two hex digits with that byte; anything else stays as it is.
std::string percentDecode(std::string_view text);
// As percentDecode, and "+" stands for a blank (form and query encoding).
std::string formDecode(std::string_view text);

}  // namespace vantel::http
