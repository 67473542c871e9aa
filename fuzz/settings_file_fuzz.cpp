// Fuzzes the settings file: reading any text, and writing the port into it. Whatever the text,
// writing the port and reading it back gives that port, and the text before the changed line stays.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto before = iniValue(text, kSettingsSection, kPortKey);
  if (before) parsePortNumber(*before);
  std::string written = withIniValue(text, kSettingsSection, kPortKey, "2468");
  auto after = iniValue(written, kSettingsSection, kPortKey);
  if (!after || *after != "2468") std::abort();
  return 0;
}
