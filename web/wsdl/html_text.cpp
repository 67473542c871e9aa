/*
 * Escapes text for HTML one byte at a time, appending to a string the caller is building.
 */
#include "web/wsdl/html_text.h"

namespace vantel::wsdl {

void appendHtml(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\t':
      case '\n':
      case '\r': out += c; break;
      default:
        // Without the cast, where char is signed, a UTF-8 byte such as 0xC3 would be negative,
        // count as below 0x20 and be replaced.
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') {
          out += "&#65533;";  // U+FFFD, as a reference since the pages name no character set
        } else {
          out += c;
        }
    }
  }
}

std::string html(std::string_view text) {
  std::string out;
  appendHtml(out, text);
  return out;
}

}  // namespace vantel::wsdl
