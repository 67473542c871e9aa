/*
 * Turns a field's value, whichever kind it was stored as, into the text, integer, double or
 * currency amount a caller asks for. The fieldAs functions switch on the kind and hand the work to
 * the parsers and to Currency, which counts units of 1/10000 in 64 bits. Exact decimals become
 * text or currency from their digits, without passing through a double. A null gives an empty text
 * or zero, while a text that does not parse or an amount out of range throws ConversionError.
 * Regional settings matter only for the decimal separator.
 */
#include "database/field_value.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vantel {
namespace {

// Splits "[-+]digits[.digits]" (blanks around allowed); false when the text is no such number.
bool splitDecimal(const std::string& text, bool& negative, std::string& whole, std::string& fraction) {
  size_t i = 0;
  size_t end = text.size();
  while (i < end && text[i] == ' ') ++i;
  while (end > i && text[end - 1] == ' ') --end;
  negative = false;
  if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  whole.clear();
  fraction.clear();
  while (i < end && std::isdigit(static_cast<unsigned char>(text[i]))) whole += text[i++];
  if (i < end && text[i] == '.') {
    ++i;
    while (i < end && std::isdigit(static_cast<unsigned char>(text[i]))) fraction += text[i++];
  }
  // The whole text must be used up and hold a digit on at least one side of the point: ".5" and
  // "5." pass, "." and "1,5" do not.
  return i == end && !(whole.empty() && fraction.empty());
}

std::string replaceDecimalPoint(std::string s, const std::string& separator) {
  if (auto dot = s.find('.'); dot != std::string::npos) s.replace(dot, 1, separator);
  return s;
}

// "12.3400" -> "12.34", "3.000" -> "3", "-0.50" -> "-0.5".
std::string trimDecimal(const std::string& text) {
  bool negative;
  std::string whole, fraction;
  if (!splitDecimal(text, negative, whole, fraction)) return text;
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  size_t nz = whole.find_first_not_of('0');
  whole = nz == std::string::npos ? "0" : whole.substr(nz);
  // A zero loses its sign, so "-0.00" gives "0".
  bool zero = whole == "0" && fraction.empty();
  return (negative && !zero ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
}

// Puts a point in place of the first regional separator and lets strtod read the rest. With a
// comma as separator "12,5" gives 12.5, while "1,2,3" becomes "1.2,3" and is refused.
double parseFloat(const std::string& text, const RegionalSettings& regional) {
  std::string s = text;
  if (regional.decimalSeparator != "." ) {
    if (auto p = s.find(regional.decimalSeparator); p != std::string::npos) s.replace(p, regional.decimalSeparator.size(), ".");
  }
  const char* begin = s.c_str();
  while (*begin == ' ') ++begin;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(begin, &end);
  while (end != nullptr && *end == ' ') ++end;
  // Blank text is an error here, not zero, and so is anything but blanks after the number.
  if (*begin == '\0' || end == nullptr || *end != '\0' || errno == ERANGE) {
    throw ConversionError("'" + text + "' is not a valid floating point value");
  }
  return v;
}

// The largest number of units a negative amount may have (2^63); a positive one may have one less.
constexpr unsigned __int128 kLargestMagnitude = static_cast<unsigned __int128>(1) << 63;

// The amount of `magnitude` units with its sign; ConversionError when it lies beyond the range.
Currency signedAmount(bool negative, unsigned __int128 magnitude) {
  if (magnitude > (negative ? kLargestMagnitude : kLargestMagnitude - 1)) throw ConversionError("Currency overflow");
  // Negated in 128 bits because 2^63 units, valid as a negative amount, have no positive
  // counterpart in 64 bits.
  auto units = static_cast<__int128>(magnitude);
  return Currency{static_cast<std::int64_t>(negative ? -units : units)};
}

// White space as isspace() knows it in the C locale.
bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Accepts leading white space, one sign and digits up to the end of the text or a NUL: " +5" gives
// 5, while "12 " and "12.5" fail. Use `value` only when the result is true, as "12a" stores 12
// before it is refused.
bool parseWholeInteger(std::string_view text, std::int64_t& value) {
  size_t i = 0;
  while (i < text.size() && isCSpace(text[i])) ++i;
  size_t sign = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size() || !isDigit(text[i])) return false;
  const char* last = text.data() + text.size();
  const char* end = text.data() + i;
  // Up to 18 digits fit in 64 bits whatever they are; longer numbers take the careful way.
  std::uint64_t magnitude = 0;
  for (int digits = 0; end != last && isDigit(*end) && digits < 18; ++end, ++digits) {
    magnitude = magnitude * 10 + static_cast<unsigned>(*end - '0');
  }
  // A 19th digit may exceed 64 bits, so from_chars reads the number again and checks the range:
  // 9223372036854775808 fails, but with a minus sign it is the smallest valid value.
  if (end != last && isDigit(*end)) {
    // from_chars takes a minus sign but no plus sign.
    const char* first = text.data() + (text[sign] == '-' ? sign : i);
    auto parsed = std::from_chars(first, last, value);
    if (parsed.ec != std::errc()) return false;
    end = parsed.ptr;
  } else {
    value = text[sign] == '-' ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  }
  return end == last || *end == '\0';
}

// The limits are checked before multiplying, so the product cannot overflow: the largest whole
// amount is 922337203685477.
Currency Currency::fromInteger(std::int64_t units) {
  constexpr std::int64_t kMaxUnits = std::numeric_limits<std::int64_t>::max() / kScale;
  constexpr std::int64_t kMinUnits = std::numeric_limits<std::int64_t>::min() / kScale;
  if (units > kMaxUnits || units < kMinUnits) throw ConversionError("Currency overflow");
  return Currency{units * kScale};
}

Currency Currency::fromDouble(double value) {
  if (!std::isfinite(value)) throw ConversionError("Currency overflow");
  double product = value * static_cast<double>(kScale);
  if (std::fabs(product) < 0x1p53) {
    // Here the product holds every whole unit and the fraction that decides the rounding, so an
    // amount rounds as its decimals read (0.00025 gives 2.5 units, to even: 2).
    int previous = std::fegetround();
    // The rounding mode belongs to the calling thread, so it is set for this one step and then put
    // back.
    std::fesetround(FE_TONEAREST);
    double rounded = std::nearbyint(product);
    std::fesetround(previous);
    return Currency{static_cast<std::int64_t>(rounded)};
  }
  // Beyond 2^53 units the product itself is rounded to a multiple of several units: scale the
  // value's exact binary form instead, |value| = mantissa * 2^shift, and round that.
  int exponent = 0;
  double fraction = std::frexp(std::fabs(value), &exponent);
  // frexp gives a fraction from 0.5 up to 1, so this is a whole number of at most 53 bits and
  // nothing of the double is lost.
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  int shift = exponent - 53;
  if (shift >= 0) throw ConversionError("Currency overflow");  // 2^52 and more, times 10000
  unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * kScale;
  int dropped = -shift;  // at most 13: the value is above 2^53 / 10000 > 2^39
  // Dividing by 2^dropped splits the amount into whole units and a remainder, which is compared
  // with half a unit; an exact half goes to the even unit. `dropped` is at least 1 here, so the
  // shift for `half` is valid.
  unsigned __int128 units = scaled >> dropped;
  unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << dropped) - 1);
  unsigned __int128 half = static_cast<unsigned __int128>(1) << (dropped - 1);
  if (rest > half || (rest == half && units % 2 == 1)) ++units;
  return signedAmount(value < 0, units);
}

// Works on the digits alone: four decimals are kept and the rest decides the rounding, an exact
// half going to even. "12.34565" gives 123456 and a rest of "5", so it stays 123456; "12.34575"
// gives 123457, which is odd, and becomes 123458.
Currency Currency::fromDecimalText(const std::string& text) {
  bool negative;
  std::string whole, fraction;
  if (!splitDecimal(text, negative, whole, fraction)) {
    throw ConversionError("'" + text + "' is not a valid currency value");
  }
  std::string kept = fraction.substr(0, std::min<size_t>(4, fraction.size()));
  kept.append(4 - kept.size(), '0');
  std::string rest = fraction.size() > 4 ? fraction.substr(4) : std::string();
  unsigned __int128 magnitude = 0;
  for (char c : whole + kept) {
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    // Checked at each digit, so that even a very long text cannot overflow the 128 bits.
    if (magnitude > kLargestMagnitude) throw ConversionError("Currency overflow");
  }
  if (!rest.empty()) {
    bool aboveHalf = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    bool exactlyHalf = rest[0] == '5' && !aboveHalf;
    if (aboveHalf || (exactlyHalf && magnitude % 2 == 1)) ++magnitude;
  }
  // Rounding up may have passed the limit, and a positive amount has one unit less than the loop
  // allows, so the range is checked again.
  return signedAmount(negative, magnitude);
}

// Writes at most 15 significant digits, which hides binary noise: 0.1 + 0.2 gives "0.3".
std::string formatGeneral(double value, const std::string& decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string s = buf;
  if (auto e = s.find('E'); e != std::string::npos) {  // "1.5E+20" -> "1.5E20", "1E-07" -> "1E-7"
    std::string mantissa = s.substr(0, e);
    std::string exponent = s.substr(e + 1);
    bool minus = exponent[0] == '-';
    exponent = exponent.substr(1);
    // Strips leading zeros but leaves at least one digit of the exponent.
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    s = mantissa + "E" + (minus ? "-" : "") + exponent;
  }
  if (s == "-0") s = "0";
  return replaceDecimalPoint(s, decimalSeparator);
}

std::string fieldAsText(const FieldValue& v, const RegionalSettings& regional) {
  switch (v.kind) {
    case FieldValue::Kind::Null: return {};
    case FieldValue::Kind::Integer: return std::to_string(v.integer);
    case FieldValue::Kind::Exact: return replaceDecimalPoint(trimDecimal(v.text), regional.decimalSeparator);
    case FieldValue::Kind::Float: return formatGeneral(v.number, regional.decimalSeparator);
    case FieldValue::Kind::Text: return v.text;
  }
  return {};
}

// Fractions are rounded by nearbyint, which in the default mode takes halves to even: 2.5 gives 2
// and 3.5 gives 4. Text must be a whole number, so "2.5" as text throws.
std::int32_t fieldAsInteger(const FieldValue& v) {
  std::int64_t result = 0;
  switch (v.kind) {
    case FieldValue::Kind::Null: return 0;
    case FieldValue::Kind::Integer: result = v.integer; break;
    case FieldValue::Kind::Float: {
      // Tested before the cast, which is undefined for a double that does not fit. 2147483648.0
      // itself passes, since its negative is valid, and the range check at the end refuses the
      // positive one.
      if (!std::isfinite(v.number) || std::fabs(v.number) > 2147483648.0) throw ConversionError("Integer overflow");
      result = static_cast<std::int64_t>(std::nearbyint(v.number));
      break;
    }
    case FieldValue::Kind::Exact: {
      Currency c = Currency::fromDecimalText(v.text);
      result = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(c.scaled) / Currency::kScale));
      break;
    }
    case FieldValue::Kind::Text: {
      // A text that ends at once (a NUL character first) reads as 0, as it always has.
      bool endsAtOnce = !v.text.empty() && v.text.front() == '\0';
      if (endsAtOnce) break;
      if (!parseWholeInteger(v.text, result)) throw ConversionError("'" + v.text + "' is not a valid integer value");
      break;
    }
  }
  if (result < std::numeric_limits<std::int32_t>::min() || result > std::numeric_limits<std::int32_t>::max()) {
    throw ConversionError("Integer overflow");
  }
  return static_cast<std::int32_t>(result);
}

double fieldAsFloat(const FieldValue& v, const RegionalSettings& regional) {
  switch (v.kind) {
    case FieldValue::Kind::Null: return 0;
    case FieldValue::Kind::Integer: return static_cast<double>(v.integer);
    case FieldValue::Kind::Float: return v.number;
    // Exact text has a point whatever the region, so it needs no separator replaced.
    case FieldValue::Kind::Exact: return std::strtod(v.text.c_str(), nullptr);
    case FieldValue::Kind::Text: return parseFloat(v.text, regional);
  }
  return 0;
}

// Only text goes through a double on its way to currency; integers and exact decimals are scaled
// in whole numbers.
Currency fieldAsCurrency(const FieldValue& v, const RegionalSettings& regional) {
  switch (v.kind) {
    case FieldValue::Kind::Null: return {};
    case FieldValue::Kind::Integer: return Currency::fromInteger(v.integer);
    case FieldValue::Kind::Float: return Currency::fromDouble(v.number);
    case FieldValue::Kind::Exact: return Currency::fromDecimalText(v.text);
    case FieldValue::Kind::Text: return Currency::fromDouble(parseFloat(v.text, regional));
  }
  return {};
}

}  // namespace vantel
