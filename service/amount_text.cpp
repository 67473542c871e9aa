#include "service/amount_text.h"

#include <algorithm>
#include <cstdint>

namespace vantel {
namespace {

std::string groupDigits(const std::string& digits, const RegionalSettings& r) {
  if (r.thousandSeparator.empty() || r.grouping.empty()) return digits;
  std::string out;
  size_t remaining = digits.size();
  size_t groupIndex = 0;
  std::vector<std::string> groups;  // from the right
  while (remaining > 0) {
    int size = r.grouping[std::min(groupIndex, r.grouping.size() - 1)];
    if (size <= 0 || static_cast<size_t>(size) >= remaining) {
      groups.push_back(digits.substr(0, remaining));
      break;
    }
    groups.push_back(digits.substr(remaining - static_cast<size_t>(size), static_cast<size_t>(size)));
    remaining -= static_cast<size_t>(size);
    ++groupIndex;
  }
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
    if (!out.empty()) out += r.thousandSeparator;
    out += *it;
  }
  return out;
}

std::string applyPattern(const std::string& n, const std::string& s, bool negative, const RegionalSettings& r) {
  if (!negative) {
    switch (r.positiveCurrencyFormat) {
      case 1: return n + s;
      case 2: return s + " " + n;
      case 3: return n + " " + s;
      default: return s + n;
    }
  }
  switch (r.negativeCurrencyFormat) {
    case 0: return "(" + s + n + ")";
    case 2: return s + "-" + n;
    case 3: return s + n + "-";
    case 4: return "(" + n + s + ")";
    case 5: return "-" + n + s;
    case 6: return n + "-" + s;
    case 7: return n + s + "-";
    case 8: return "-" + n + " " + s;
    case 9: return "-" + s + " " + n;
    case 10: return n + " " + s + "-";
    case 11: return s + " " + n + "-";
    case 12: return s + " -" + n;
    case 13: return n + "- " + s;
    case 14: return "(" + s + " " + n + ")";
    case 15: return "(" + n + " " + s + ")";
    default: return "-" + s + n;
  }
}

}  // namespace

std::string amountText(Currency amount, const RegionalSettings& r) {
  int decimals = std::clamp(r.currencyDecimals, 0, 4);
  std::int64_t divisor = 1;
  for (int i = decimals; i < 4; ++i) divisor *= 10;
  // Round the four-decimal amount to the regional decimals, halves to the even neighbour.
  bool negative = amount.scaled < 0;
  auto magnitude = static_cast<std::uint64_t>(negative ? -(amount.scaled + 1) : amount.scaled) + (negative ? 1 : 0);
  std::uint64_t quotient = magnitude / static_cast<std::uint64_t>(divisor);
  std::uint64_t remainder = magnitude % static_cast<std::uint64_t>(divisor);
  std::uint64_t twice = remainder * 2;
  if (twice > static_cast<std::uint64_t>(divisor) || (twice == static_cast<std::uint64_t>(divisor) && quotient % 2 == 1)) {
    ++quotient;
  }
  if (quotient == 0) negative = false;  // "-0,00" would say nothing more than "0,00"

  std::uint64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  std::string number = groupDigits(std::to_string(quotient / unit), r);
  if (decimals > 0) {
    std::string fraction = std::to_string(quotient % unit);
    number += r.currencyDecimalSeparator + std::string(static_cast<size_t>(decimals) - fraction.size(), '0') + fraction;
  }
  std::string text = applyPattern(number, r.currencySymbol, negative, r);
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

}  // namespace vantel
