// How the Windows tray holds a text: in fixed UTF-16 fields (the tooltip in 128 units, a balloon's
// title in 64 and its text in 256, each with its closing NUL). A text that does not fit is cut on a
// character boundary: never between the two halves of a surrogate pair, which the tray would show
// as a broken character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantel {

inline constexpr std::size_t kTrayTooltipUnits = 127;
inline constexpr std::size_t kTrayBalloonTitleUnits = 63;
inline constexpr std::size_t kTrayBalloonTextUnits = 255;

// The UTF-16 form of the UTF-8 text `utf8`, at most `maxUnits` code units of it. Ill-formed UTF-8
// becomes U+FFFD.
std::u16string shownUtf16(std::string_view utf8, std::size_t maxUnits);

}  // namespace vantel
