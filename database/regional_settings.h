// The host's regional settings as this server uses them: the decimal separator for numbers and the
// currency format for money amounts. Read once from the process locale (LC_ALL, LC_NUMERIC,
// LC_MONETARY, LANG) and read-only afterwards; tests build values by hand or from a named locale.
#pragma once

#include <string>
#include <vector>

namespace vantel {

struct RegionalSettings {
  // Numbers.
  std::string decimalSeparator = ".";

  // Money. Texts are UTF-8.
  std::string currencySymbol;
  int currencyDecimals = 2;  // 0..4
  std::string currencyDecimalSeparator = ".";
  std::string thousandSeparator;  // empty: no grouping
  // Group sizes from the decimal point leftwards; the last one repeats, 0 ends grouping.
  std::vector<int> grouping = {3};
  // Currency format codes: positive 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $";
  // negative 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-", 8 "-1 $",
  // 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
  int positiveCurrencyFormat = 0;
  int negativeCurrencyFormat = 1;

  // The settings of a named locale ("" means the environment's); throws std::runtime_error when the
  // locale is not installed.
  static RegionalSettings fromLocale(const std::string& name);
};

// Maps the POSIX placement of symbol and sign onto the currency format codes above.
int positiveCurrencyFormatFor(bool symbolPrecedes, bool separatedBySpace);
int negativeCurrencyFormatFor(bool symbolPrecedes, bool separatedBySpace, int signPosition);

// Group sizes as Windows writes them: "3;0" (threes throughout), "3" (one group of three, then
// none), "3;2;0" (three, then twos): a final 0 repeats the size before it, no final 0 ends grouping.
std::vector<int> groupingFromWindows(const std::string& text);

// The process-wide settings, read from the environment on first use (the C locale's when the
// environment names a locale that is not installed).
const RegionalSettings& hostRegionalSettings();

// Replaces the process-wide settings, as if the host's had changed; for tools and tests that run
// the service under chosen settings. Not meant to race with calls in progress.
void replaceHostRegionalSettings(const RegionalSettings& settings);

}  // namespace vantel
