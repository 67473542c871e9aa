#include "web/soap/xml_writer.h"

#include <cstdint>
#include <cstring>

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
const PlainBytes kPlain;

// Whether any of eight bytes may need more than a copy: a control character, a byte of a
// multi-byte sequence, "&", "<", ">", and in attributes the double quote. Plain ASCII, the bulk
// of what the database sends, passes eight bytes at a time.
template <bool attribute>
bool mayNeedEscaping(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  auto hasZeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  std::uint64_t found = word & kHighs;
  found |= (word - kOnes * 0x20) & ~word & kHighs;  // a byte below 0x20
  found |= hasZeroByte(word ^ (kOnes * '&')) | hasZeroByte(word ^ (kOnes * '<')) | hasZeroByte(word ^ (kOnes * '>'));
  if constexpr (attribute) found |= hasZeroByte(word ^ (kOnes * '"'));
  return found != 0;
}

// The end of the run of plain bytes that starts at `i`.
template <bool attribute>
size_t plainRunEnd(std::string_view s, size_t i) {
  const bool* isPlain = attribute ? kPlain.attribute : kPlain.text;
  const size_t n = s.size();
  for (;;) {
    std::uint64_t word;
    while (i + 8 <= n && (std::memcpy(&word, s.data() + i, 8), !mayNeedEscaping<attribute>(word))) i += 8;
    const size_t stop = i + 8 < n ? i + 8 : n;
    while (i < stop && isPlain[static_cast<unsigned char>(s[i])]) ++i;
    if (i < stop || i == n) return i;
    // eight bytes that were plain after all (a tab or a line feed in text): on with the next
  }
}

// Escapes `s` into `emit(const char*, size_t)`.
template <bool attribute, typename Emit>
void escape(std::string_view s, Emit&& emit) {
  size_t i = 0;
  while (i < s.size()) {
    size_t run = plainRunEnd<attribute>(s, i);
    if (run > i) emit(s.data() + i, run - i);  // the common case: the whole text in one copy
    i = run;
    if (i >= s.size()) break;
    std::string_view reference;
    switch (s[i]) {
      case '&': reference = "&amp;"; break;
      case '<': reference = "&lt;"; break;
      case '>': reference = "&gt;"; break;
      case '\r': reference = "&#13;"; break;
      case '"': reference = "&quot;"; break;
      case '\t': reference = "&#9;"; break;
      case '\n': reference = "&#10;"; break;
      default: break;
    }
    if (!reference.empty()) {
      emit(reference.data(), reference.size());
      ++i;
      continue;
    }
    size_t len = static_cast<unsigned char>(s[i]) < 0x20 ? 0 : validSequence(s, i);
    if (len == 0) {
      emit(kReplacement.data(), kReplacement.size());
      ++i;
    } else {
      emit(s.data() + i, len);
      i += len;
    }
  }
}

template <bool attribute>
void append(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size());
  escape<attribute>(s, [&out](const char* bytes, size_t n) { out.append(bytes, n); });
}

}  // namespace

void appendXmlText(std::string& out, std::string_view text) { append<false>(out, text); }
void appendXmlAttribute(std::string& out, std::string_view value) { append<true>(out, value); }

char* writeXmlText(char* to, std::string_view text) {
  escape<false>(text, [&to](const char* bytes, size_t n) {
    std::memcpy(to, bytes, n);
    to += n;
  });
  return to;
}

}  // namespace vantel::soap
