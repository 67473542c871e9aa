// Reads the regional settings from a glibc locale without touching the process's global locale, so
// number parsing and printing elsewhere in the program stay in the C locale.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <stdexcept>

#include "database/regional_settings.h"

namespace vantel {
namespace {

struct LocaleHandle {
  locale_t value;
  ~LocaleHandle() { freelocale(value); }
};

// Converts a text of the locale's own character set to UTF-8 (a legacy locale may use ISO-8859-15
// for its euro sign, say).
std::string toUtf8(const std::string& text, const char* codeset) {
  if (text.empty() || codeset == nullptr || std::string(codeset) == "UTF-8") return text;
  iconv_t cd = iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return text;
  out.resize(out.size() - outLeft);
  return out;
}

// A one-byte numeric item; CHAR_MAX when the locale leaves it unset (glibc stores -1 or CHAR_MAX).
int langInt(nl_item item, locale_t loc) {
  const char* v = nl_langinfo_l(item, loc);
  int value = v == nullptr ? CHAR_MAX : static_cast<int>(static_cast<signed char>(*v));
  return value < 0 ? CHAR_MAX : value;
}

}  // namespace

RegionalSettings RegionalSettings::fromLocale(const std::string& name) {
  locale_t raw = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (raw == static_cast<locale_t>(nullptr)) {
    throw std::runtime_error("Locale not available: " + name);
  }
  LocaleHandle loc{raw};
  const char* codeset = nl_langinfo_l(CODESET, loc.value);

  RegionalSettings s;
  std::string radix = nl_langinfo_l(RADIXCHAR, loc.value);
  if (!radix.empty()) s.decimalSeparator = toUtf8(radix, codeset);

  s.currencySymbol = toUtf8(nl_langinfo_l(CURRENCY_SYMBOL, loc.value), codeset);
  int digits = langInt(FRAC_DIGITS, loc.value);
  if (digits <= 4) s.currencyDecimals = digits;
  std::string monDecimal = nl_langinfo_l(MON_DECIMAL_POINT, loc.value);
  s.currencyDecimalSeparator = monDecimal.empty() ? s.decimalSeparator : toUtf8(monDecimal, codeset);
  s.thousandSeparator = toUtf8(nl_langinfo_l(MON_THOUSANDS_SEP, loc.value), codeset);

  s.grouping.clear();
  for (const char* g = nl_langinfo_l(MON_GROUPING, loc.value); g != nullptr && *g != '\0'; ++g) {
    int size = static_cast<signed char>(*g);
    if (size <= 0 || size == CHAR_MAX) {
      s.grouping.push_back(0);
      break;
    }
    s.grouping.push_back(size);
  }
  if (s.grouping.empty()) s.grouping.push_back(3);

  int pPrecedes = langInt(P_CS_PRECEDES, loc.value);
  int pSep = langInt(P_SEP_BY_SPACE, loc.value);
  int nPrecedes = langInt(N_CS_PRECEDES, loc.value);
  int nSep = langInt(N_SEP_BY_SPACE, loc.value);
  int nSign = langInt(N_SIGN_POSN, loc.value);
  // A locale that defines no currency (C, POSIX) leaves every placement unset.
  s.positiveCurrencyFormat = pPrecedes == CHAR_MAX ? 0 : positiveCurrencyFormatFor(pPrecedes == 1, pSep == 1 || pSep == 2);
  s.negativeCurrencyFormat =
      nPrecedes == CHAR_MAX ? 1 : negativeCurrencyFormatFor(nPrecedes == 1, nSep == 1 || nSep == 2, nSign);
  return s;
}

}  // namespace vantel
