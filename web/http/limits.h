// Fixed limits and time-outs of the HTTP layer. A request that breaks a size limit is refused with
// its status (414, 431, 413) and a short text; the time-outs are defaults of HttpServerOptions.
#pragma once

#include <chrono>
#include <cstddef>

namespace vantel::http {

// Longest request line accepted, without its line end.
inline constexpr std::size_t kMaxRequestLineBytes = 8 * 1024;
// Largest header section accepted: every header line with its line end, the closing empty line included.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// Most header lines accepted (trailer lines of a chunked body count with them, the empty line ending
// each section too). Clients send a dozen; each line costs far more in memory than on the wire.
inline constexpr std::size_t kMaxHeaderLines = 100;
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

// Bounds on what all connections together may hold, so that no client, or crowd of clients, can
// exhaust the process. Past any of them the newcomer is refused the way the reader refuses a
// request: its connection is closed without a response, and everyone else goes on being served.

// Open connections at most. The descriptor limit of the process lowers it further at start, with
// kReservedDescriptors kept for the database, files and the control socket.
inline constexpr std::size_t kMaxConnections = 4096;
inline constexpr std::size_t kReservedDescriptors = 128;
// Open connections from one client address at most: one crowd of sockets from one host cannot
// take the room that the other handhelds need. When every connection is taken, a newcomer from an
// address holding fewer is given the room of the oldest connection still reading its request of the
// address holding the most, so no crowd of addresses keeps a handheld out.
inline constexpr std::size_t kMaxConnectionsPerClient = 256;
// Bytes of requests (read buffers, heads and bodies, as they are held in memory) held across every
// connection at most; of them, what one client address may hold at most; and what is kept for
// connections that hold no more than an ordinary request (kOrdinaryRequestBytes), so that a newcomer
// with an ordinary request is served however much the others hold.
inline constexpr std::size_t kMaxBufferedBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kMaxBufferedBytesPerClient = 8 * 1024 * 1024;
inline constexpr std::size_t kReservedBufferedBytes = 8 * 1024 * 1024;
// What a connection with an ordinary request holds at most: its read buffer, the head and a SOAP
// envelope of a few kilobytes, with room to spare.
inline constexpr std::size_t kOrdinaryRequestBytes = 64 * 1024;
// Complete requests waiting for a database worker, at most; and for how long one may wait. A
// request past either is answered 503 with Retry-After, and nothing of it is done.
inline constexpr std::size_t kMaxQueuedRequests = 512;
inline constexpr std::chrono::milliseconds kMaxQueueWait{20'000};
// Workers held up in handlers that were answered without them (past their route's bound), each
// replaced by a new thread, at most: beyond them a stuck database takes workers for as long as it
// stays stuck, and the requests behind them are answered 503 when they have waited too long.
inline constexpr std::size_t kMaxHeldUpWorkers = 64;
// After the response, the server shuts its sending side and reads (and drops) whatever the client
// still sends, until the client closes, for this long and this many bytes at most. Closing with
// unread bytes would reset the connection and could destroy the response before the client reads it.
inline constexpr std::chrono::milliseconds kLingerTimeout{2'000};
inline constexpr std::size_t kMaxLingerBytes = 256 * 1024;

}  // namespace vantel::http
