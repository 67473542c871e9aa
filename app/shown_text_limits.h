// How much of a text the tray shows: the tooltip, a balloon's title and a balloon's text are cut to a
// number of characters (not bytes) with firstCharacters (base/ascii_text.h), never in the middle of a
// UTF-8 sequence.
#pragma once

#include <cstddef>

namespace vantel {

inline constexpr std::size_t kTooltipShownChars = 127;
inline constexpr std::size_t kBalloonTitleShownChars = 63;
inline constexpr std::size_t kBalloonTextShownChars = 255;

}  // namespace vantel
