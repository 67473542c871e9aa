// Loopback helpers for tests: a port on 127.0.0.1 that nothing listens on right now.
#pragma once

#include <cstdint>

namespace vantel::test {

std::uint16_t freeLoopbackPort();

}  // namespace vantel::test
