// ASCII text helpers shared by every room: case folding and comparison that touch only the letters
// A-Z and a-z (never the locale's idea of a letter), trimming by a set of characters, and cutting a
// UTF-8 text to a number of characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantel {

inline constexpr char asciiLowerOf(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline constexpr char asciiUpperOf(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLowerOf(c);
  return out;
}

inline std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiUpperOf(c);
  return out;
}

// The value of a hexadecimal digit (either case), or -1 for any other character.
inline constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether two texts are equal when ASCII letters are compared without regard to case.
inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLowerOf(a[i]) != asciiLowerOf(b[i])) return false;
  return true;
}

// The sets of characters trimmed off texts.
inline constexpr std::string_view kBlanks = " \t";
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
// Blanks, and the CR a CR LF line end leaves on a line split at its LF.
inline constexpr std::string_view kLineBlanks = " \t\r";
// Every control character and the blank (bytes 0x00 to 0x20).
inline constexpr std::string_view kControlsAndBlank{
    "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x20",
    33};

// The text without the leading and trailing characters that belong to `characters`.
inline std::string_view trimmed(std::string_view s, std::string_view characters = kWhiteSpace) {
  std::size_t first = s.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(characters) - first + 1);
}

// Without leading and trailing blanks and tabs.
inline std::string_view trimBlanks(std::string_view s) { return trimmed(s, kBlanks); }

// The first `count` UTF-8 characters of a text (all of it when shorter), never ending inside a
// character.
inline std::string_view firstCharacters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < text.size() && chars < count; ++chars) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

}  // namespace vantel
