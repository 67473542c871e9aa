/*
 * Cuts list items off a text without copying them and undoes URL escapes in a single pass, so a
 * decoded byte is never decoded again: "%2541" becomes "%41".
 */
#include "web/http/text.h"

#include "base/ascii_text.h"

namespace vantel::http {
namespace {

std::string decode(std::string_view text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A "%" with fewer than two characters behind it is copied as it stands.
    if (c == '%' && i + 2 < text.size()) {
      int hi = hexDigitValue(text[i + 1]);
      int lo = hexDigitValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plusIsBlank && c == '+') ? ' ' : c;
  }
  return out;
}

}  // namespace

std::string_view takeItem(std::string_view& rest, char separator) {
  std::size_t at = rest.find(separator);
  std::string_view item = rest.substr(0, at);
  // "a&" and "a" both leave an empty rest.
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  return item;
}

std::string percentDecode(std::string_view text) { return decode(text, false); }
std::string formDecode(std::string_view text) { return decode(text, true); }

}  // namespace vantel::http
