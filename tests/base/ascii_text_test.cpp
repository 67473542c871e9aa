// The shared text helpers: cuts by characters, trims by set, and case folding of ASCII letters only.
#include "base/ascii_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vantel {
namespace {

struct Cut {
  std::string text;
  std::size_t maxChars;
  std::string shown;
};

TEST(AsciiText, FirstCharactersCutsByCharactersNotBytes) {
  const Cut cases[] = {
      {"Informação", 63, "Informação"},
      {"Informação", 8, "Informaç"},
      {"Informação", 9, "Informaçã"},
      {"çã", 1, "ç"},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"", 5, ""},
      {"abc", 0, ""},
      {"a\xF0\x9F\x99\x82" "b", 2, "a\xF0\x9F\x99\x82"},
  };
  for (const Cut& c : cases) EXPECT_EQ(firstCharacters(c.text, c.maxChars), c.shown) << c.text << " / " << c.maxChars;
}

TEST(AsciiText, TrimsOnlyTheCharactersOfItsSet) {
  struct Case {
    std::string text;
    std::string_view set;
    std::string trimmed;
  };
  const Case cases[] = {
      {" \t a b \t ", kBlanks, "a b"},
      {"\r a \r", kBlanks, "\r a \r"},
      {" a \r", kLineBlanks, "a"},
      {"\n\v\f a \r\n", kWhiteSpace, "a"},
      {std::string("\0\x1F a \x7F\x01", 7), kControlsAndBlank, "a \x7F"},
      {"\xC2\xA0" "a", kWhiteSpace, "\xC2\xA0" "a"},
      {" \t ", kBlanks, ""},
      {"", kWhiteSpace, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trimmed(c.text, c.set), c.trimmed) << c.text;
}

// Only A-Z and a-z fold: neither the neighbours of the letters nor the bytes of other encodings.
TEST(AsciiText, FoldsAsciiLettersOnly) {
  EXPECT_TRUE(equalsIgnoringAsciiCase("Content-LENGTH", "content-length"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("Content-Length", "Content-Lengt"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("@[`{", "`{@["));  // 0x40/0x60 and 0x5B/0x7B differ by 0x20 too
  EXPECT_FALSE(equalsIgnoringAsciiCase("\xC9", "\xE9"));    // É and é in Latin-1
  EXPECT_EQ(asciiLower("AçÃO-Z"), "açÃo-z");
  EXPECT_EQ(asciiUpper("post \xE9"), "POST \xE9");
}

}  // namespace
}  // namespace vantel
