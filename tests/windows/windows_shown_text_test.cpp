// The tray's fixed fields take a text cut to a number of UTF-16 units, never inside a surrogate pair.
#include "app/windows_shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vantel {
namespace {

struct Cut {
  std::string text;
  std::size_t maxUnits;
  std::u16string shown;
};

TEST(WindowsShownText, CutsByUtf16UnitsOnCharacterBoundaries) {
  const std::string smile = "\xF0\x9F\x99\x82";  // U+1F642: two UTF-16 units
  const Cut cases[] = {
      {"Informação", 63, u"Informação"},
      {"Informação", 9, u"Informaçã"},  // one unit per accented letter, whatever its UTF-8 length
      {"abc", 3, u"abc"},
      {"abcd", 3, u"abc"},
      {"", 5, u""},
      {"abc", 0, u""},
      {"a" + smile + "b", 3, u"a\U0001F642"},  // the pair fits whole
      {"a" + smile + "b", 2, u"a"},            // only its first half would fit: the pair goes
      {smile, 1, u""},
      {"a\xFF" "b", 2, u"a\uFFFD"},  // ill-formed UTF-8 still takes one unit
  };
  for (const Cut& c : cases) EXPECT_EQ(shownUtf16(c.text, c.maxUnits), c.shown) << c.text << " / " << c.maxUnits;
}

TEST(WindowsShownText, TooltipFieldKeepsWholeCharactersAtItsEnd) {
  // 126 units of text, then a pair that would take units 127 and 128: the tooltip ends before it.
  std::string tooltip = std::string(126, 'x') + "\xF0\x9F\x99\x82" "tail";
  std::u16string shown = shownUtf16(tooltip, kTrayTooltipUnits);
  EXPECT_EQ(shown, std::u16string(126, u'x'));

  // Accented letters count one unit each: 200 of them leave the first 127.
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += "ç";
  EXPECT_EQ(shownUtf16(accented, kTrayTooltipUnits), std::u16string(127, u'ç'));
}

}  // namespace
}  // namespace vantel
