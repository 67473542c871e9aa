// One value read from a result row and the four ways the service reads it: as text, as a 32-bit
// integer, as a floating-point number and as a currency amount (a fixed-point value with four
// decimals). Pure functions; the regional decimal separator is passed in.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "database/regional_settings.h"

namespace vantel {

// A money amount in units of 1/10000, from -922337203685477.5808 to 922337203685477.5807. Every
// conversion into it refuses an amount beyond that range with ConversionError, never wraps.
struct Currency {
  std::int64_t scaled = 0;
  static constexpr std::int64_t kScale = 10000;

  static Currency fromInteger(std::int64_t units);
  // Rounds to four decimals, halves to the even neighbour.
  static Currency fromDouble(double value);
  // Reads a plain decimal text ("-12.34567"), rounding to four decimals half-even.
  static Currency fromDecimalText(const std::string& text);
  friend bool operator==(Currency, Currency) = default;
};

struct ConversionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct FieldValue {
  enum class Kind { Null, Integer, Exact, Float, Text };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;  // Integer
  double number = 0;         // Float
  std::string text;          // Text (UTF-8), or Exact as a plain decimal text "-123.4500"

  static FieldValue null() { return {}; }
  static FieldValue ofInteger(std::int64_t v) { return {Kind::Integer, v, 0, {}}; }
  static FieldValue ofFloat(double v) { return {Kind::Float, 0, v, {}}; }
  static FieldValue ofExact(std::string decimal) { return {Kind::Exact, 0, 0, std::move(decimal)}; }
  static FieldValue ofText(std::string utf8) { return {Kind::Text, 0, 0, std::move(utf8)}; }

  // The same values set in place, for a row that reuses its storage from one row to the next.
  void setNull() { set(Kind::Null, 0, 0); }
  void setInteger(std::int64_t v) { set(Kind::Integer, v, 0); }
  void setFloat(double v) { set(Kind::Float, 0, v); }
  void setText(std::string_view utf8) {
    set(Kind::Text, 0, 0);
    text.assign(utf8);
  }
  // A text or exact value whose text the caller then writes into `text` (left empty here).
  std::string& setTextKind(Kind k) {
    set(k, 0, 0);
    return text;
  }

 private:
  void set(Kind k, std::int64_t i, double n) {
    kind = k;
    integer = i;
    number = n;
    text.clear();
  }
};

// Reads a whole text as a decimal integer, as strtoll reads it in the C locale: white space before
// it, an optional sign, at least one digit and nothing after them. Reading stops at a NUL character,
// as it does in a C string. False when the text is no such integer or lies beyond 64 bits.
bool parseWholeInteger(std::string_view text, std::int64_t& value);

// NULL gives "", 0, 0 and 0. A fractional number as text is written in general format: no thousands
// separators, the regional decimal separator, no trailing zeros.
std::string fieldAsText(const FieldValue& v, const RegionalSettings& regional);
std::int32_t fieldAsInteger(const FieldValue& v);
double fieldAsFloat(const FieldValue& v, const RegionalSettings& regional);
Currency fieldAsCurrency(const FieldValue& v, const RegionalSettings& regional);

// A double in general format with up to 15 significant digits and the given decimal separator.
std::string formatGeneral(double value, const std::string& decimalSeparator);

}  // namespace vantel
