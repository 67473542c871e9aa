// Reads the regional settings the user chose in Windows (GetLocaleInfoEx): the very settings the
// currency format codes are numbered after, so they are taken as they stand.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "base/text_encoding.h"
#include "database/regional_settings.h"

namespace vantel {
namespace {

// Returns one locale item as UTF-8. The length GetLocaleInfoEx reports counts the closing null and
// is 0 on failure, so 1 means an empty text: a one-unit symbol gives 2, and one unit is converted.
std::string localeText(const wchar_t* locale, LCTYPE type) {
  wchar_t buffer[128] = {0};
  int length = GetLocaleInfoEx(locale, type, buffer, static_cast<int>(std::size(buffer)));
  if (length <= 1) return {};
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length - 1)));
}

// With LOCALE_RETURN_NUMBER the call writes a binary DWORD into the buffer, whose size is still
// counted in wchar_t units: 4 / 2 = 2.
int localeNumber(const wchar_t* locale, LCTYPE type, int fallback) {
  DWORD value = 0;
  if (GetLocaleInfoEx(locale, type | LOCALE_RETURN_NUMBER, reinterpret_cast<wchar_t*>(&value),
                      sizeof value / sizeof(wchar_t)) == 0) {
    return fallback;
  }
  return static_cast<int>(value);
}

}  // namespace

RegionalSettings RegionalSettings::fromLocale(const std::string& name) {
  // Declared outside the branch because `locale` points into its storage until the last read
  // below.
  std::wstring wide;
  const wchar_t* locale = LOCALE_NAME_USER_DEFAULT;
  if (name == "C" || name == "POSIX") {
    locale = LOCALE_NAME_INVARIANT;
  } else if (!name.empty()) {
    std::u16string units = utf8ToUtf16(name);
    wide.assign(units.begin(), units.end());
    if (!IsValidLocaleName(wide.c_str())) throw std::runtime_error("Locale not available: " + name);
    locale = wide.c_str();
  }

  RegionalSettings s;
  if (std::string decimal = localeText(locale, LOCALE_SDECIMAL); !decimal.empty()) s.decimalSeparator = decimal;
  s.currencySymbol = localeText(locale, LOCALE_SCURRENCY);
  // A value outside 0 to 4 keeps the struct's default of 2.
  if (int digits = localeNumber(locale, LOCALE_ICURRDIGITS, 2); digits >= 0 && digits <= 4) s.currencyDecimals = digits;
  std::string monDecimal = localeText(locale, LOCALE_SMONDECIMALSEP);
  // Falls back on the number separator, which therefore has to be read first.
  s.currencyDecimalSeparator = monDecimal.empty() ? s.decimalSeparator : monDecimal;
  s.thousandSeparator = localeText(locale, LOCALE_SMONTHOUSANDSEP);
  // "3;2;0" becomes {3, 2} and "3" becomes {3, 0}; an empty text gives {3}.
  s.grouping = groupingFromWindows(localeText(locale, LOCALE_SMONGROUPING));
  if (int positive = localeNumber(locale, LOCALE_ICURRENCY, 0); positive >= 0 && positive <= 3) {
    s.positiveCurrencyFormat = positive;
  }
  if (int negative = localeNumber(locale, LOCALE_INEGCURR, 1); negative >= 0 && negative <= 15) {
    s.negativeCurrencyFormat = negative;
  }
  return s;
}

}  // namespace vantel
