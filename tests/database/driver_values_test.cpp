// The typing of the values a driver writes: decimals as plain decimal text, SQLite values told by
// their own text, how much of a character buffer the driver wrote, and which SQL types are numbers.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "database/driver_values.h"

namespace vantel {
namespace {

// Each row pins one rewriting rule: a missing zero is put in after the sign ("-.5" gives "-0.5"),
// a decimal comma becomes a point, and spaces go, even between digits. Trailing zeros and a
// leading plus stay, and an empty text or a lone sign comes through unchanged.
TEST(DriverValues, DecimalsBecomePlainDecimalText) {
  struct Case {
    const char* raw;
    const char* plain;
  } cases[] = {
      {"-.5", "-0.5"},          {".25", "0.25"},        {"+.5", "+0.5"},   {"12.5000", "12.5000"},
      {"-12,5000", "-12.5000"}, {" 1 234.5 ", "1234.5"}, {"0", "0"},        {"", ""},
      {"-", "-"},               {"+3", "+3"},
  };
  for (const auto& c : cases) {
    std::string out;
    normalizeDecimal(c.raw, out);
    EXPECT_EQ(out, c.plain) << c.raw;
  }
}

// Whole numbers that fit 64 bits become Integer, other finite numbers Float, the rest Text. Twenty
// nines overflow the integer and become 1e20, while 1e999 overflows a double too and stays text.
TEST(DriverValues, SQLiteValuesTakeTheTypeOfTheirText) {
  struct Case {
    // A std::string with an explicit length carries an embedded NUL into the call; what follows
    // the NUL must not count, so "2.5\0junk" reads as 2.5.
    std::string text;
    FieldValue::Kind kind;
    std::int64_t integer;
    double number;
    const char* asText;
  } cases[] = {
      {"42", FieldValue::Kind::Integer, 42, 0, ""},
      {"-7", FieldValue::Kind::Integer, -7, 0, ""},
      {" 12", FieldValue::Kind::Integer, 12, 0, ""},
      {"9223372036854775807", FieldValue::Kind::Integer, 9223372036854775807LL, 0, ""},
      {"2.5", FieldValue::Kind::Float, 0, 2.5, ""},
      {"-1e3", FieldValue::Kind::Float, 0, -1000, ""},
      {"99999999999999999999", FieldValue::Kind::Float, 0, 1e20, ""},
      {std::string("2.5\0junk", 8), FieldValue::Kind::Float, 0, 2.5, ""},
      {"1e999", FieldValue::Kind::Text, 0, 0, "1e999"},
      {"12abc", FieldValue::Kind::Text, 0, 0, "12abc"},
      {"abc", FieldValue::Kind::Text, 0, 0, "abc"},
      {"", FieldValue::Kind::Text, 0, 0, ""},
      {std::string("ab\0cd", 5), FieldValue::Kind::Text, 0, 0, "ab"},
      {std::string("\0" "5", 2), FieldValue::Kind::Text, 0, 0, ""},
  };
  for (const auto& c : cases) {
    // Starting from a text value shows that a numeric result also clears the old text.
    FieldValue field = FieldValue::ofText("left over");
    setSQLiteValue(field, c.text);
    EXPECT_EQ(field.kind, c.kind) << c.text;
    EXPECT_EQ(field.integer, c.integer) << c.text;
    EXPECT_DOUBLE_EQ(field.number, c.number) << c.text;
    EXPECT_EQ(field.text, c.asText) << c.text;
  }
}

// One of the 8 bytes is reserved for the terminator, so at most 7 characters come back, even when
// the reported length is 8, 100 or the negative SQL_NO_TOTAL.
TEST(DriverValues, WrittenTextStaysInsideTheBuffer) {
  const char buffer[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};  // no terminating NUL written
  struct Case {
    SQLLEN length;
    std::string_view text;
  } cases[] = {
      {0, ""}, {3, "abc"}, {6, "abcdef"}, {7, "abcdefg"}, {8, "abcdefg"}, {100, "abcdefg"}, {SQL_NO_TOTAL, "abcdefg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(writtenText(buffer, sizeof buffer, c.length), c.text) << c.length;
  }
}

// SQL_BIT counts as a number; timestamps and binary data do not.
TEST(DriverValues, NumericTypesAreTheNumberTypes) {
  struct Case {
    SQLSMALLINT type;
    bool numeric;
  } cases[] = {
      {SQL_BIT, true},      {SQL_TINYINT, true},  {SQL_SMALLINT, true}, {SQL_INTEGER, true},
      {SQL_BIGINT, true},   {SQL_REAL, true},     {SQL_FLOAT, true},    {SQL_DOUBLE, true},
      {SQL_DECIMAL, true},  {SQL_NUMERIC, true},  {SQL_CHAR, false},    {SQL_VARCHAR, false},
      {SQL_WVARCHAR, false}, {SQL_WLONGVARCHAR, false}, {SQL_TYPE_TIMESTAMP, false}, {SQL_BINARY, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isNumericType(c.type), c.numeric) << c.type;
  }
}

}  // namespace
}  // namespace vantel
