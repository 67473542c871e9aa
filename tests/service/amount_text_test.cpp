// The amount text under a table of regional settings: installed locales and hand-built settings for
// the separators and patterns they do not cover.
#include <gtest/gtest.h>

#include "service/amount_text.h"

namespace vantel {
namespace {

// Turns decimal texts into currency amounts, formats them with amountText and compares the result
// byte for byte. The settings come from an installed locale or from one of the small builders
// below, which set just the fields a case needs and leave the rest at their defaults. One test
// walks through amounts and settings, the other through the sixteen codes for negative amounts.
Currency amount(const char* decimal) { return Currency::fromDecimalText(decimal); }

RegionalSettings euroSettings(const char* thousands) {
  RegionalSettings s;
  s.currencySymbol = "\xE2\x82\xAC";
  s.currencyDecimalSeparator = ",";
  s.thousandSeparator = thousands;
  s.positiveCurrencyFormat = 3;  // "1 €"
  s.negativeCurrencyFormat = 8;  // "-1 €"
  return s;
}

// The decimal separator is left at its default, which the expected ($1,234.50) shows to be a
// point.
RegionalSettings parenthesesSettings() {
  RegionalSettings s;
  s.currencySymbol = "$";
  s.thousandSeparator = ",";
  s.negativeCurrencyFormat = 14;  // "($ 1)"
  return s;
}

// With no decimals the rounding falls on the units: 2.5 gives 2 and 3.5 gives 4, the even
// neighbour each time.
RegionalSettings noDecimals() {
  RegionalSettings s = euroSettings(".");
  s.currencyDecimals = 0;
  return s;
}

TEST(AmountText, FollowsTheRegionalCurrencyFormat) {
  // Ties go to the even digit: 2.125 gives 2,12 and 2.135 gives 2,14. Rounding may carry into a
  // new group, as 999.995 does, and -0.004 loses its sign once it is rounded to zero. Plain blanks
  // do not reach the text, neither from a pattern such as "1 €" nor as a thousands separator,
  // while no-break spaces stay.
  struct Case {
    const char* settings;
    const char* amount;
    const char* text;
  } cases[] = {
      {"pt_PT.UTF-8", "1234.5", "1.234,50\xE2\x82\xAC"},
      {"pt_PT.UTF-8", "-1234.5", "-1.234,50\xE2\x82\xAC"},
      {"pt_PT.UTF-8", "0", "0,00\xE2\x82\xAC"},
      {"pt_PT.UTF-8", "2.125", "2,12\xE2\x82\xAC"},
      {"pt_PT.UTF-8", "2.135", "2,14\xE2\x82\xAC"},
      {"pt_PT.UTF-8", "-0.004", "0,00\xE2\x82\xAC"},
      {"pt_PT.UTF-8", "1234567.8951", "1.234.567,90\xE2\x82\xAC"},
      {"en_US.UTF-8", "1234.5", "$1,234.50"},
      {"en_US.UTF-8", "-1234.5", "-$1,234.50"},
      {"en_US.UTF-8", "999.995", "$1,000.00"},
      {"pt_BR.UTF-8", "1234.5", "R$1.234,50"},
      {"pt_BR.UTF-8", "-0.5", "-R$0,50"},
      // glibc's French locale groups with a narrow no-break space (U+202F), which stays.
      {"fr_FR.UTF-8", "1234.5", "1\xE2\x80\xAF" "234,50\xE2\x82\xAC"},
      {"C", "1234.5", "1234.50"},
      {"C", "-1234.5", "-1234.50"},
      {"nbsp", "1234.5", "1\xC2\xA0" "234,50\xE2\x82\xAC"},
      {"space", "1234.5", "1234,50\xE2\x82\xAC"},
      {"parentheses", "-1234.5", "($1,234.50)"},
      {"parentheses", "1234.5", "$1,234.50"},
      {"no decimals", "2.5", "2\xE2\x82\xAC"},
      {"no decimals", "3.5", "4\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    std::string name = c.settings;
    RegionalSettings s;
    if (name == "nbsp") {
      s = euroSettings("\xC2\xA0");
    } else if (name == "space") {
      s = euroSettings(" ");
    } else if (name == "parentheses") {
      s = parenthesesSettings();
    } else if (name == "no decimals") {
      s = noDecimals();
    } else {
      // A locale that is not installed is reported as a failure of its own case, and the loop goes
      // on with the remaining ones.
      try {
        s = RegionalSettings::fromLocale(name);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        continue;
      }
    }
    EXPECT_EQ(amountText(amount(c.amount), s), c.text) << name << " " << c.amount;
  }
}

TEST(AmountText, WritesEveryNegativePattern) {
  // The index is the format code. Patterns that differ just by a blank give the same text, so code
  // 14 reads like code 0 and code 15 like code 4.
  const char* expected[16] = {"($1.50)", "-$1.50", "$-1.50", "$1.50-", "(1.50$)", "-1.50$", "1.50-$", "1.50$-",
                              "-1.50$", "-$1.50", "1.50$-", "$1.50-", "$-1.50", "1.50-$", "($1.50)", "(1.50$)"};
  RegionalSettings s;
  s.currencySymbol = "$";
  for (int code = 0; code < 16; ++code) {
    s.negativeCurrencyFormat = code;
    EXPECT_EQ(amountText(amount("-1.5"), s), expected[code]) << code;
  }
}

}  // namespace
}  // namespace vantel
