// Reading a 32-bit whole number from text as the service's parameters and the settings file write
// it: optional sign, then decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X" (at
// most 8 significant, read as the 32-bit pattern). Nothing else is accepted, blanks included.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantel {

std::optional<std::int32_t> parseWholeNumber(std::string_view text);

}  // namespace vantel
