// Texts are cut to a number of characters, never inside a UTF-8 sequence.
#include "app/shown_text_limits.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

struct Cut {
  std::string text;
  std::size_t maxChars;
  std::string shown;
};

TEST(ShownTextLimits, CutsByCharactersNotBytes) {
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

TEST(ShownTextLimits, LongTooltipKeepsItsFirst127Characters) {
  std::string tooltip = "Vantel - Servidor Mobile (Porta: " + std::string(300, '7') + ")";
  std::string shown = firstCharacters(tooltip, kTooltipShownChars);
  EXPECT_EQ(shown.size(), 127u);
  EXPECT_EQ(shown, tooltip.substr(0, 127));
}

}  // namespace
}  // namespace vantel
