// Base64 with the standard alphabet of RFC 4648, "=" padding, in one line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantel {

std::string base64Encode(const std::vector<std::uint8_t>& bytes);

}  // namespace vantel
