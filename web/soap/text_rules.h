// The short echo of a request's value in a fault text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantel::soap {

// How much of a value from the request a fault text repeats: a fault names the value, it does not
// carry it back, so its size stays small whatever the request sent.
inline constexpr std::size_t kEchoedCharacters = 64;

// A value from the request as a fault text repeats it: its first kEchoedCharacters characters.
std::string echoed(std::string_view value);

}  // namespace vantel::soap
