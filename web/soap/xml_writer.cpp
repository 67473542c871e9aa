#include "web/soap/xml_writer.h"

namespace vantel::soap {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at s[i] that XML 1.0 allows, or 0.
size_t validSequence(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t len;
  char32_t cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000) || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return len;
}

// Bytes that stand for themselves in text content (in attributes the double quote, tab and line
// feed need references too): printable ASCII other than "&", "<" and ">".
struct PlainBytes {
  bool text[256] = {};
  bool attribute[256] = {};
  PlainBytes() {
    for (int c = 0x20; c <= 0x7F; ++c) text[c] = attribute[c] = c != '&' && c != '<' && c != '>';
    attribute[static_cast<unsigned char>('"')] = false;
    text[static_cast<unsigned char>('\t')] = text[static_cast<unsigned char>('\n')] = true;
  }
};

void append(std::string& out, std::string_view s, bool attribute) {
  static const PlainBytes plain;
  const bool* isPlain = attribute ? plain.attribute : plain.text;
  out.reserve(out.size() + s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t run = i;
    while (run < s.size() && isPlain[static_cast<unsigned char>(s[run])]) ++run;
    out.append(s, i, run - i);  // the common case: the whole text in one copy
    i = run;
    if (i >= s.size()) break;
    char c = s[i];
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '\r': out += "&#13;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      case '\t': out += "&#9;"; ++i; continue;
      case '\n': out += "&#10;"; ++i; continue;
      default: break;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t len = validSequence(s, i);
    if (len == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(s, i, len);
      i += len;
    }
  }
}

}  // namespace

void appendXmlText(std::string& out, std::string_view text) { append(out, text, false); }
void appendXmlAttribute(std::string& out, std::string_view value) { append(out, value, true); }

}  // namespace vantel::soap
