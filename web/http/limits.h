// Fixed limits and time-outs of the HTTP layer. A request that breaks a size limit is refused by
// closing its connection without a response; the time-outs are defaults of HttpServerOptions.
#pragma once

#include <chrono>
#include <cstddef>

namespace vantel::http {

// Longest request line accepted, without its line end.
inline constexpr std::size_t kMaxRequestLineBytes = 8 * 1024;
// Largest header section accepted: every header line with its line end, the closing empty line included.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// Largest request body accepted, announced by Content-Length or read until the peer closes.
inline constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

// A connection that sends nothing for this long is closed.
inline constexpr std::chrono::milliseconds kIdleTimeout{30'000};
// A connection that has not sent its whole request this long after it was accepted is closed.
inline constexpr std::chrono::milliseconds kRequestTimeout{60'000};
// How long stop waits for running handlers and open connections before it gives up.
inline constexpr std::chrono::milliseconds kStopWait{5'000};

}  // namespace vantel::http
