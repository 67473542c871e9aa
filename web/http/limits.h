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
// Largest request body accepted on every route, whether announced by Content-Length, read until the
// peer closes or decoded from chunks (the decoded bytes count). The largest request this service
// answers is a bill acceptance: a SOAP envelope of a few hundred bytes of markup around seven
// parameters, two of them texts of at most 50 characters; even with every character written as a
// numeric character reference it stays under 4 KiB, and a form post of the listing page is smaller.
// 256 KiB leaves room for clients that indent, pad or add headers of their own to the envelope, while
// a connection can hold no more than that in memory.
inline constexpr std::size_t kMaxBodyBytes = 256 * 1024;
// Longest chunk-size line of a chunked body accepted (the size, its extensions), without its line end.
// Clients write a few hex digits and, rarely, a short extension.
inline constexpr std::size_t kMaxChunkLineBytes = 1024;

// A connection that sends nothing for this long is closed.
inline constexpr std::chrono::milliseconds kIdleTimeout{30'000};
// A connection that has not sent its whole request this long after it was accepted is closed.
inline constexpr std::chrono::milliseconds kRequestTimeout{60'000};
// How long stop waits for running handlers and open connections before it gives up.
inline constexpr std::chrono::milliseconds kStopWait{5'000};

}  // namespace vantel::http
