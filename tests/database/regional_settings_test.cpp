// The regional settings read from installed locales, and the mapping of the POSIX placement of
// sign and symbol onto the currency format codes.
#include <gtest/gtest.h>

#include "database/regional_settings.h"

namespace vantel {
namespace {

// Loads settings by locale name and compares their separators, symbol, decimals and format codes,
// then checks directly the two functions that turn sign and symbol placement into such codes. The
// two levels agree: pt_PT, with its symbol after the amount and a space between, has codes 3 and
// 8, which the mapping gives for that placement. The first test needs the listed locales on the
// machine.
TEST(RegionalSettings, ReadsInstalledLocales) {
  struct Case {
    const char* locale;
    const char* decimal;
    const char* symbol;
    int decimals;
    const char* monDecimal;
    const char* thousands;
    int positive;
    int negative;
  } cases[] = {
      {"pt_PT.UTF-8", ",", "\xE2\x82\xAC", 2, ",", ".", 3, 8},
      {"en_US.UTF-8", ".", "$", 2, ".", ",", 0, 1},
      {"pt_BR.UTF-8", ",", "R$", 2, ",", ".", 2, 9},
      {"C", ".", "", 2, ".", "", 0, 1},
      {"POSIX", ".", "", 2, ".", "", 0, 1},
      // A legacy single-byte locale: its euro sign arrives as UTF-8.
      {"pt_PT@euro", ",", "\xE2\x82\xAC", 2, ",", ".", 3, 8},
  };
  for (const auto& c : cases) {
    RegionalSettings s;
    try {
      s = RegionalSettings::fromLocale(c.locale);
    } catch (const std::exception& e) {
      // Records the failure without ending the test, and the continue keeps the default settings
      // from being compared, so one absent locale neither hides the others nor adds misleading
      // mismatches.
      ADD_FAILURE() << c.locale << " is not installed (scripts/install-deps builds it): " << e.what();
      continue;
    }
    EXPECT_EQ(s.decimalSeparator, c.decimal) << c.locale;
    EXPECT_EQ(s.currencySymbol, c.symbol) << c.locale;
    EXPECT_EQ(s.currencyDecimals, c.decimals) << c.locale;
    EXPECT_EQ(s.currencyDecimalSeparator, c.monDecimal) << c.locale;
    EXPECT_EQ(s.thousandSeparator, c.thousands) << c.locale;
    EXPECT_EQ(s.positiveCurrencyFormat, c.positive) << c.locale;
    EXPECT_EQ(s.negativeCurrencyFormat, c.negative) << c.locale;
  }
}

TEST(RegionalSettings, UnknownLocaleIsAnError) {
  // An unknown name must not fall back silently to default settings.
  EXPECT_THROW(RegionalSettings::fromLocale("xx_NOWHERE.UTF-8"), std::runtime_error);
}

// The sign position uses the POSIX numbering, where 0 means parentheses around the amount and
// symbol. For example, a symbol after the amount, with a space and sign position 1, gives code 8.
TEST(RegionalSettings, MapsSignAndSymbolPlacementToFormatCodes) {
  // {symbol precedes, separated by space, sign position} -> negative code
  struct Case {
    bool precedes;
    bool space;
    int sign;
    int code;
  } cases[] = {
      {true, false, 0, 0},  {false, false, 0, 4},  {true, true, 0, 14}, {false, true, 0, 15},
      {true, false, 1, 1},  {false, false, 1, 5},  {true, true, 1, 9},  {false, true, 1, 8},
      {true, false, 2, 3},  {false, false, 2, 7},  {true, true, 2, 11}, {false, true, 2, 10},
      {false, false, 3, 6}, {false, true, 3, 13},  {true, false, 4, 2}, {true, true, 4, 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(negativeCurrencyFormatFor(c.precedes, c.space, c.sign), c.code)
        << c.precedes << c.space << c.sign;
  }
  // The positive code depends on two flags only: a following symbol adds 1 and a space adds 2, so
  // both together give 3.
  EXPECT_EQ(positiveCurrencyFormatFor(true, false), 0);
  EXPECT_EQ(positiveCurrencyFormatFor(false, false), 1);
  EXPECT_EQ(positiveCurrencyFormatFor(true, true), 2);
  EXPECT_EQ(positiveCurrencyFormatFor(false, true), 3);
}

}  // namespace
}  // namespace vantel
