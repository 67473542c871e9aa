// The currency format codes and the process-wide settings; reading a locale's settings is the
// platform's (regional_settings_posix.cpp, regional_settings_windows.cpp).
#include "database/regional_settings.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <memory>
#include <stdexcept>

namespace vantel {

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

std::vector<int> groupingFromWindows(const std::string& text) {
  std::vector<int> sizes;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (!part.empty() && part.size() < 3 && std::all_of(part.begin(), part.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
      sizes.push_back(std::stoi(part));
    }
    start = end + 1;
  }
  if (sizes.empty()) return {3};
  if (sizes.back() == 0) {
    sizes.pop_back();
    if (sizes.empty()) return {0};
  } else {
    sizes.push_back(0);
  }
  return sizes;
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
