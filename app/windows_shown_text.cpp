// Cuts a text to the UTF-16 fields of the Windows tray.
#include "app/windows_shown_text.h"

#include "base/text_encoding.h"

namespace vantel {

namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }

}  // namespace

std::u16string shownUtf16(std::string_view utf8, std::size_t maxUnits) {
  std::u16string text = utf8ToUtf16(utf8);
  if (text.size() <= maxUnits) return text;
  std::size_t keep = maxUnits;
  // The converter writes a high surrogate only with its low half after it: a high surrogate last
  // in what is kept means the pair would be split.
  if (keep > 0 && isHighSurrogate(text[keep - 1])) --keep;
  text.resize(keep);
  return text;
}

}  // namespace vantel
