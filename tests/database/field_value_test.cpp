// Reading values as text, integer, floating-point and currency, the named-parameter form of a
// statement, and the cleaning of database messages.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>

#include "database/database_visit.h"
#include "database/field_value.h"
#include "database/named_parameters.h"
#include "database/odbc_diagnostics.h"

namespace vantel {
namespace {

// Table-driven checks: a test walks an array of cases, passes each FieldValue to one of the
// fieldAs functions and compares the result or expects a ConversionError. The regional settings
// reach the conversions that need a decimal separator, while exact values are written with a point
// whatever the separator. Integer parsing is measured against strtoll, and currency against 64-bit
// integers that count ten-thousandths. The last tests cover plain text functions, for statements
// and messages. The tests share no state, and this helper changes only the separator, leaving the
// other settings at their defaults.
RegionalSettings withDecimal(const char* separator) {
  RegionalSettings s;
  s.decimalSeparator = separator;
  return s;
}

TEST(FieldValue, ConvertsToText) {
  struct Case {
    FieldValue value;
    const char* separator;
    const char* text;
  } cases[] = {
      {FieldValue::null(), ",", ""},
      {FieldValue::ofInteger(-42), ",", "-42"},
      {FieldValue::ofInteger(7), ",", "7"},
      {FieldValue::ofFloat(3.5), ",", "3,5"},
      {FieldValue::ofFloat(3.0), ",", "3"},
      {FieldValue::ofFloat(-0.25), ".", "-0.25"},
      {FieldValue::ofFloat(0.1 + 0.2), ",", "0,3"},
      {FieldValue::ofFloat(1.5e20), ".", "1.5E20"},
      {FieldValue::ofExact("4.5000"), ",", "4,5"},
      {FieldValue::ofExact("12.0000"), ",", "12"},
      {FieldValue::ofExact("-0.5000"), ".", "-0.5"},
      {FieldValue::ofExact("1234567.1250"), ",", "1234567,125"},
      {FieldValue::ofText("Água"), ",", "Água"},
  };
  // Null gives empty text, and trailing zeros go together with a separator that would end the
  // text: "4.5000" becomes "4,5" and "12.0000" becomes "12". The sum 0.1 + 0.2 is slightly above
  // 0.3 as a double, so the expected "0,3" also fixes that the text is rounded to fewer digits
  // than a double can carry.
  for (const auto& c : cases) {
    EXPECT_EQ(fieldAsText(c.value, withDecimal(c.separator)), c.text) << c.text;
  }
}

TEST(FieldValue, ConvertsToNumbers) {
  RegionalSettings comma = withDecimal(",");
  EXPECT_EQ(fieldAsInteger(FieldValue::null()), 0);
  // The lowest 32-bit value is spelled as a subtraction because 2147483648 does not fit an int, so
  // its negation would have a wider type.
  EXPECT_EQ(fieldAsInteger(FieldValue::ofInteger(-2147483648LL)), -2147483647 - 1);
  EXPECT_EQ(fieldAsInteger(FieldValue::ofText("-15")), -15);
  EXPECT_EQ(fieldAsInteger(FieldValue::ofText(" +15")), 15);
  EXPECT_EQ(fieldAsInteger(FieldValue::ofText("-2147483648")), -2147483647 - 1);
  // The length 2 keeps the leading NUL in the string, and splitting the literal stops "\07" from
  // being read as one octal escape. The expected result is 0, whereas truly empty text is a
  // ConversionError.
  EXPECT_EQ(fieldAsInteger(FieldValue::ofText(std::string("\0" "7", 2))), 0);
  EXPECT_THROW(fieldAsInteger(FieldValue::ofText("abc")), ConversionError);
  EXPECT_THROW(fieldAsInteger(FieldValue::ofText("15 ")), ConversionError);
  EXPECT_THROW(fieldAsInteger(FieldValue::ofText("")), ConversionError);
  // One above the 32-bit maximum of 2147483647: the value must be refused, not wrapped or clamped.
  EXPECT_THROW(fieldAsInteger(FieldValue::ofText("2147483648")), ConversionError);
  // Cutting this value to its low 32 bits would silently give 0, so the range check has to come
  // before any narrowing.
  EXPECT_THROW(fieldAsInteger(FieldValue::ofInteger(1LL << 40)), ConversionError);

  EXPECT_EQ(fieldAsFloat(FieldValue::null(), comma), 0.0);
  // The settings say comma, yet the exact value is read with its point; the text value in the next
  // check is the one that follows the settings.
  EXPECT_EQ(fieldAsFloat(FieldValue::ofExact("-1.25"), comma), -1.25);
  EXPECT_EQ(fieldAsFloat(FieldValue::ofText("2,5"), comma), 2.5);
  EXPECT_THROW(fieldAsFloat(FieldValue::ofText("x"), comma), ConversionError);
}

TEST(FieldValue, ReadsWholeIntegersAsTheCLibraryDoes) {
  using namespace std::string_literals;
  // The literal "\xA0" "1" is split so that the hexadecimal escape does not swallow the digit. The
  // s suffix makes std::string literals that keep what follows an embedded NUL; a plain literal
  // would be cut there on conversion.
  const std::string cases[] = {
      "0", "7", "-15", "+42", "007", " \t\n\v\f\r12", "12 ", "1 2", "", " ", "-", "+", "+-1", "--1", "- 1", "0x10",
      "1e3", "3.0", "\xA0" "1", "999999999999999999", "-999999999999999999", "1000000000000000000",
      "9223372036854775807", "-9223372036854775808", "9223372036854775808", "-9223372036854775809",
      "000000000000000000000000042", "99999999999999999999999",
      // A NUL character ends the text, as it ends a C string.
      "12\0ab"s, "\0" "5"s, " \0" "5"s, "-\0" "5"s, "123456789012345678901\0"s,
  };
  for (const auto& text : cases) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier case would spoil this one.
    errno = 0;
    long long expected = std::strtoll(text.c_str(), &end, 10);
    // Text counts as a whole integer when some digits were consumed, nothing but the terminator
    // follows them, and the value fits 64 bits. So "12 " is refused for its trailing space, and
    // "12\0ab" is accepted as 12 because c_str() is read only up to the NUL.
    bool accepted = end != text.c_str() && *end == '\0' && errno != ERANGE;
    std::int64_t value = -1;
    EXPECT_EQ(parseWholeInteger(text, value), accepted) << text;
    // The value is compared only for accepted text; what a refused parse leaves in it is not laid
    // down here.
    if (accepted) {
      EXPECT_EQ(value, expected) << text;
    }
  }
}

// The scaled integer is the amount times 10,000, so 1.5 is 15000. A tie goes to the even
// neighbour: 2.12345 is 21234.5 units and gives 21234, while 2.12355 is 21235.5 and gives 21236.
// Doubles such as 0.00035 cannot hold their decimal value exactly, yet they are expected to round
// as if the written decimal were a tie.
TEST(FieldValue, CurrencyRoundsHalfToEvenAtFourDecimals) {
  RegionalSettings c;
  struct Case {
    FieldValue value;
    std::int64_t scaled;
  } cases[] = {
      {FieldValue::null(), 0},
      {FieldValue::ofInteger(-3), -30000},
      {FieldValue::ofExact("1.5"), 15000},
      {FieldValue::ofExact("2.12345"), 21234},   // half: to even
      {FieldValue::ofExact("2.12355"), 21236},   // half: to even
      {FieldValue::ofExact("2.123451"), 21235},  // above half
      {FieldValue::ofExact("-2.12345"), -21234},
      {FieldValue::ofFloat(0.00005), 0},  // 0.5 units: to even (0)
      {FieldValue::ofFloat(0.00025), 2},  // 2.5 units: to even (2)
      {FieldValue::ofFloat(0.00035), 4},  // 3.5 units: to even (4)
      {FieldValue::ofFloat(0.12345), 1234},
      {FieldValue::ofFloat(4.5), 45000},
      {FieldValue::ofFloat(-7.25), -72500},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(fieldAsCurrency(k.value, c).scaled, k.scaled) << k.value.text << k.value.number;
  }
  EXPECT_THROW(fieldAsCurrency(FieldValue::ofFloat(1e300), c), ConversionError);
}

// The top of the range is 922337203685477.5807 and the bottom reaches one unit further, to .5808.
// Rounding comes before the range check: at the top, .58075 is a tie that goes up to the even 8
// and falls outside, while at the bottom .58085 goes back to the even 8 and still fits.
TEST(FieldValue, CurrencyKeepsItsRangeExactlyAndRefusesWhatLiesBeyond) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  RegionalSettings c;
  struct Case {
    FieldValue value;
    std::optional<std::int64_t> scaled;  // nothing: a conversion error
  } cases[] = {
      {FieldValue::ofInteger(922337203685477), 9223372036854770000},
      {FieldValue::ofInteger(-922337203685477), -9223372036854770000},
      {FieldValue::ofInteger(922337203685478), std::nullopt},
      {FieldValue::ofInteger(-922337203685478), std::nullopt},
      {FieldValue::ofInteger(1000000000000000), std::nullopt},
      {FieldValue::ofInteger(kMax), std::nullopt},
      {FieldValue::ofInteger(kMin), std::nullopt},
      {FieldValue::ofExact("922337203685477.5807"), kMax},
      {FieldValue::ofExact("-922337203685477.5808"), kMin},
      {FieldValue::ofExact("922337203685477.58074"), kMax},
      {FieldValue::ofExact("922337203685477.58075"), std::nullopt},  // rounds up past the top
      {FieldValue::ofExact("922337203685477.5808"), std::nullopt},
      {FieldValue::ofExact("-922337203685477.58085"), kMin},  // a half, to the even bottom
      {FieldValue::ofExact("-922337203685477.58086"), std::nullopt},  // rounds down past the bottom
      {FieldValue::ofExact("-922337203685477.5809"), std::nullopt},
      {FieldValue::ofExact("99999999999999999999999"), std::nullopt},
      // Large floating-point values are scaled exactly, not through a rounded product.
      {FieldValue::ofFloat(922337203685477.5), 9223372036854775000},
      {FieldValue::ofFloat(-922337203685477.5), -9223372036854775000},
      {FieldValue::ofFloat(123456789012.3456), 1234567890123456},
      {FieldValue::ofFloat(922337203685477.625), std::nullopt},
      {FieldValue::ofFloat(-922337203685477.625), std::nullopt},
      {FieldValue::ofFloat(9223372036854775808.0), std::nullopt},
      {FieldValue::ofFloat(1e300), std::nullopt},
      {FieldValue::ofFloat(std::numeric_limits<double>::infinity()), std::nullopt},
      {FieldValue::ofFloat(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
      {FieldValue::ofText("922337203685477.5"), 9223372036854775000},
      {FieldValue::ofText("1e15"), std::nullopt},
  };
  // The case 922337203685477.5 shows why doubles need exact scaling: doubles near 2^63 lie 1024
  // apart below it, so the product 9223372036854775000 would round to 9223372036854775808, one
  // past the maximum.
  for (const auto& k : cases) {
    // The label joins the text, integer and floating-point members, so a failure identifies its
    // case whichever of them holds the value.
    std::string label = k.value.text + " " + std::to_string(k.value.integer) + " " + formatGeneral(k.value.number, ".");
    if (k.scaled) {
      EXPECT_EQ(fieldAsCurrency(k.value, c).scaled, *k.scaled) << label;
    } else {
      EXPECT_THROW(fieldAsCurrency(k.value, c), ConversionError) << label;
    }
  }
}

// A colon starts a parameter only outside quotes and square brackets, and names after @ stay as
// they are. A doubled colon stands for one literal colon, so '12:30'::time turns into '12:30':time
// and yields no name.
TEST(NamedParameters, BecomePositional) {
  struct Case {
    const char* statement;
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"SELECT * FROM t WHERE a = :mesa AND b = :lugar", "SELECT * FROM t WHERE a = ? AND b = ?", {"mesa", "lugar"}},
      {"SET @mesa=:mesa", "SET @mesa=?", {"mesa"}},
      {"DECLARE @mesa INT", "DECLARE @mesa INT", {}},
      {"SELECT ':nope', \":nope\", [a:b] WHERE x=:yes", "SELECT ':nope', \":nope\", [a:b] WHERE x=?", {"yes"}},
      {"SELECT '12:30'::time, :a, :a", "SELECT '12:30':time, ?, ?", {"a", "a"}},
  };
  for (const auto& c : cases) {
    auto p = toPositional(c.statement);
    EXPECT_EQ(p.text, c.text);
    // Names follow the order of the question marks, one entry for each use. A name used twice,
    // such as :a, is therefore listed twice, and values can be bound by position.
    EXPECT_EQ(p.names, c.names) << c.statement;
  }
  // The last line gets its line break as well.
  EXPECT_EQ(joinStatementLines({"A", "B"}), "A\r\nB\r\n");
}

TEST(DatabaseMessages, LoseTheirBracketedPrefixes) {
  EXPECT_EQ(stripDiagnosticPrefixes("[unixODBC][FreeTDS][SQL Server]Invalid object name 'x'."), "Invalid object name 'x'.");
  EXPECT_EQ(stripDiagnosticPrefixes("no such table: x (1)"), "no such table: x (1)");
}

}  // namespace
}  // namespace vantel
