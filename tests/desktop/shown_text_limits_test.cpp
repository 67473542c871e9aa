// The tooltip is cut to the characters the tray shows.
#include "app/shown_text_limits.h"

#include <gtest/gtest.h>

#include "base/ascii_text.h"

namespace vantel {
namespace {

TEST(ShownTextLimits, LongTooltipKeepsItsFirst127Characters) {
  std::string tooltip = "Vantel - Servidor Mobile (Porta: " + std::string(300, '7') + ")";
  std::string shown(firstCharacters(tooltip, kTooltipShownChars));
  EXPECT_EQ(shown.size(), 127u);
  EXPECT_EQ(shown, tooltip.substr(0, 127));
}

}  // namespace
}  // namespace vantel
