#include "service/amount_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace vantel {
namespace {

// The integer part's digits with the thousand separator between the groups: group sizes count
// from the decimal point leftwards, the last one repeats, and a size of 0 or less ends grouping.
void appendGroupedDigits(std::string& out, std::string_view digits, const RegionalSettings& r) {
  if (r.thousandSeparator.empty() || r.grouping.empty()) {
    out += digits;
    return;
  }
  // Where each group starts, from the right; at most one group per digit.
  size_t starts[24];
  size_t groups = 0;
  size_t remaining = digits.size();
  while (remaining > 0) {
    int size = r.grouping[std::min(groups, r.grouping.size() - 1)];
    if (size <= 0 || static_cast<size_t>(size) >= remaining) {
      starts[groups++] = 0;
      break;
    }
    remaining -= static_cast<size_t>(size);
    starts[groups++] = remaining;
  }
  for (size_t g = groups; g-- > 0;) {  // left to right
    size_t from = starts[g];
    size_t to = g == 0 ? digits.size() : starts[g - 1];
    if (g + 1 != groups) out += r.thousandSeparator;
    out.append(digits.substr(from, to - from));
  }
}

// The pieces around the number in each currency format: a "$" in a piece stands for the symbol.
struct Pattern {
  std::string_view before;
  std::string_view after;
};
constexpr Pattern kPositive[] = {{"$", ""}, {"", "$"}, {"$ ", ""}, {"", " $"}};
constexpr Pattern kNegative[] = {
    {"($", ")"}, {"-$", ""},   {"$-", ""},    {"$", "-"},   {"(", "$)"},   {"-", "$"},     {"", "-$"},  {"", "$-"},
    {"-", " $"}, {"-$ ", ""},  {"", " $-"},   {"$ ", "-"},  {"$ -", ""},   {"", "- $"},    {"($ ", ")"}, {"(", " $)"},
};

void appendPiece(std::string& out, std::string_view piece, const std::string& symbol) {
  for (char c : piece) {
    if (c == '$') {
      out += symbol;
    } else {
      out += c;
    }
  }
}

Pattern patternFor(bool negative, const RegionalSettings& r) {
  if (!negative) {
    int code = r.positiveCurrencyFormat;
    return code >= 1 && code <= 3 ? kPositive[code] : kPositive[0];
  }
  int code = r.negativeCurrencyFormat;
  return code >= 0 && code <= 15 ? kNegative[code] : kNegative[1];
}

}  // namespace

void appendAmountText(std::string& out, Currency amount, const RegionalSettings& r) {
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
  const size_t start = out.size();
  const Pattern pattern = patternFor(negative, r);
  appendPiece(out, pattern.before, r.currencySymbol);
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, quotient / unit).ptr;
  appendGroupedDigits(out, std::string_view(digits, static_cast<size_t>(end - digits)), r);
  if (decimals > 0) {
    out += r.currencyDecimalSeparator;
    end = std::to_chars(digits, digits + sizeof digits, quotient % unit).ptr;
    out.append(static_cast<size_t>(decimals) - static_cast<size_t>(end - digits), '0');
    out.append(digits, end);
  }
  appendPiece(out, pattern.after, r.currencySymbol);
  out.erase(std::remove(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), ' '), out.end());
}

std::string amountText(Currency amount, const RegionalSettings& r) {
  std::string text;
  appendAmountText(text, amount, r);
  return text;
}

}  // namespace vantel
