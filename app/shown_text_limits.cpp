// Cuts a UTF-8 text to a number of characters.
#include "app/shown_text_limits.h"

namespace vantel {

std::string firstCharacters(const std::string& text, std::size_t maxChars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsCharacter && chars++ == maxChars) return text.substr(0, i);
  }
  return text;
}

}  // namespace vantel
