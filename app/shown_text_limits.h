// How much of a text the tray shows: the tooltip, a balloon's title and a balloon's text are cut to a
// number of characters (not bytes), never in the middle of a UTF-8 sequence.
#pragma once

#include <cstddef>
#include <string>

namespace vantel {

inline constexpr std::size_t kTooltipShownChars = 127;
inline constexpr std::size_t kBalloonTitleShownChars = 63;
inline constexpr std::size_t kBalloonTextShownChars = 255;

// The first `maxChars` characters of the UTF-8 text `text` (all of it when shorter).
std::string firstCharacters(const std::string& text, std::size_t maxChars);

}  // namespace vantel
