// Reads the regional settings from a glibc locale without touching the process's global locale, so
// number parsing and printing elsewhere in the program stay in the C locale.
#include "database/regional_settings.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <memory>
#include <stdexcept>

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

int positiveCurrencyFormatFor(bool symbolPrecedes, bool separatedBySpace) {
  if (symbolPrecedes) return separatedBySpace ? 2 : 0;
  return separatedBySpace ? 3 : 1;
}

int negativeCurrencyFormatFor(bool symbolPrecedes, bool separatedBySpace, int signPosition) {
  switch (signPosition) {
    case 0:  // parentheses around number and symbol
      if (symbolPrecedes) return separatedBySpace ? 14 : 0;
      return separatedBySpace ? 15 : 4;
    case 2:  // sign after number and symbol
      if (symbolPrecedes) return separatedBySpace ? 11 : 3;
      return separatedBySpace ? 10 : 7;
    case 3:  // sign just before the symbol
      if (symbolPrecedes) return separatedBySpace ? 9 : 1;
      return separatedBySpace ? 13 : 6;
    case 4:  // sign just after the symbol
      if (symbolPrecedes) return separatedBySpace ? 12 : 2;
      return separatedBySpace ? 10 : 7;
    default:  // 1 and unspecified: sign before number and symbol
      if (symbolPrecedes) return separatedBySpace ? 9 : 1;
      return separatedBySpace ? 8 : 5;
  }
}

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

namespace {

std::atomic<const RegionalSettings*>& currentSettings() {
  static std::atomic<const RegionalSettings*> current{nullptr};
  return current;
}

// Every settings object ever installed stays alive: a call may still hold a reference to it.
const RegionalSettings* keep(RegionalSettings settings) {
  static std::mutex mutex;
  static std::vector<std::unique_ptr<RegionalSettings>> all;
  std::lock_guard lock(mutex);
  all.push_back(std::make_unique<RegionalSettings>(std::move(settings)));
  return all.back().get();
}

}  // namespace

const RegionalSettings& hostRegionalSettings() {
  static const bool initialised = [] {
    RegionalSettings settings;
    try {
      settings = RegionalSettings::fromLocale("");
    } catch (const std::exception&) {
      settings = RegionalSettings::fromLocale("C");
    }
    const RegionalSettings* expected = nullptr;
    currentSettings().compare_exchange_strong(expected, keep(std::move(settings)));
    return true;
  }();
  (void)initialised;
  return *currentSettings().load();
}

void replaceHostRegionalSettings(const RegionalSettings& settings) {
  hostRegionalSettings();
  currentSettings().store(keep(settings));
}

}  // namespace vantel
