// Small text rules the SOAP layer shares: ASCII case-insensitive comparison, the whole-number
// reading of request parameters (sign, decimal digits, or hexadecimal after "$", "x" or "0x"), and
// the short echo of a request's value in a fault text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantel::soap {

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Removes leading and trailing white space and control characters.
std::string_view trimControls(std::string_view text);

// A 32-bit whole number: optional sign, then decimal digits or "$"/"x"/"X"/"0x"/"0X" and hexadecimal
// digits (at most 8, read as the 32-bit pattern). Nothing else is accepted.
std::optional<std::int32_t> parseWholeNumber(std::string_view text);

// The first `count` UTF-8 characters of a text (all of it when shorter), never ending inside a
// character.
std::string_view firstCharacters(std::string_view text, std::size_t count);

// How much of a value from the request a fault text repeats: a fault names the value, it does not
// carry it back, so its size stays small whatever the request sent.
inline constexpr std::size_t kEchoedCharacters = 64;

// A value from the request as a fault text repeats it: its first kEchoedCharacters characters.
std::string echoed(std::string_view value);

}  // namespace vantel::soap
