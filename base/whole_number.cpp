/*
 * Strips the sign, then the hexadecimal prefix, and gathers the remaining digits in 64 bits, so
 * that the range can be checked before narrowing to 32. A minus sign may stand before either form.
 */
#include "base/whole_number.h"

#include "base/ascii_text.h"

namespace vantel {

std::optional<std::int32_t> parseWholeNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  bool hex = false;
  if (!s.empty() && (s.front() == '$' || s.front() == 'x' || s.front() == 'X')) {
    hex = true;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    hex = true;
    s.remove_prefix(2);
  }
  // A sign or a prefix with no digits after it is not a number.
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  if (hex) {
    std::size_t significant = 0;
    for (char c : s) {
      int digit = hexDigitValue(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      // Leading zeros are not counted, so "$00000000FF" is 255; eight counted digits fill exactly
      // 32 bits.
      if (value != 0 && ++significant > 8) return std::nullopt;
    }
    auto pattern = static_cast<std::uint32_t>(value);
    // "$FFFFFFFF" is -1 and "-$FFFFFFFF" is 1: negation wraps in unsigned arithmetic.
    return negative ? static_cast<std::int32_t>(0u - pattern) : static_cast<std::int32_t>(pattern);
  }
  for (char c : s) {
    int digit = c >= '0' && c <= '9' ? c - '0' : -1;
    if (digit < 0) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(digit);
    // Checked at each digit, so long input cannot overflow; 2147483648 passes here because it is
    // valid after a minus sign.
    if (value > 2147483648ULL) return std::nullopt;
  }
  if (!negative && value > 2147483647ULL) return std::nullopt;
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value)) : static_cast<std::int32_t>(value);
}

}  // namespace vantel
