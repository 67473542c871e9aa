// Small text rules the SOAP layer shares: ASCII case-insensitive comparison and the whole-number
// reading of request parameters (sign, decimal digits, or hexadecimal after "$", "x" or "0x").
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

}  // namespace vantel::soap
