// UTF-8 text as the wide (UTF-16) strings the Windows API takes.
#pragma once

#include <string>
#include <string_view>

#include "base/text_encoding.h"

namespace vantel {

inline std::wstring wide(std::string_view utf8) {
  std::u16string units = utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

}  // namespace vantel
