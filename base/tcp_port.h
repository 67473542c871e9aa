// The TCP ports the server may listen on.
#pragma once

namespace vantel {

inline constexpr int kLowestPort = 1;
inline constexpr int kHighestPort = 65535;

inline constexpr bool isTcpPort(int port) { return port >= kLowestPort && port <= kHighestPort; }

}  // namespace vantel
