// The HTTP server: listens on one TCP port on every IPv4 interface, reads one request per
// connection, serves it with a fresh web module, writes the response and closes the connection.
// Requests whose route may block (on the database) run on a bounded pool of worker threads; pages,
// which only compute, are made on the I/O threads themselves and so never wait behind them. Connections,
// buffered bytes and queued requests are bounded (limits.h). Created, started and stopped from one
// thread (the shell's).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "web/http/client_networks.h"
#include "web/http/limits.h"
#include "web/http/request_service.h"

namespace vantel::http {

inline constexpr std::string_view kPortInUseMessage =
    "Could not bind socket. Address and port are already in use.";
inline constexpr std::string_view kStopTimeoutMessage = "Terminate Thread Timeout";

struct HttpServerOptions {
  std::string address = "0.0.0.0";  // every IPv4 interface
  std::chrono::milliseconds idleTimeout = kIdleTimeout;
  std::chrono::milliseconds requestTimeout = kRequestTimeout;
  std::chrono::milliseconds writeTimeout = kIdleTimeout;  // for the whole response
  std::chrono::milliseconds stopWait = kStopWait;
  std::chrono::milliseconds lingerTimeout = kLingerTimeout;
  std::chrono::milliseconds maxQueueWait = kMaxQueueWait;
  // Accept, read, write, and run the handlers of the routes that never block (pages); 0: one per
  // processor.
  std::size_t ioThreads = 0;
  // Run the handlers of the routes that may block (the database's); 0: two per processor, at least
  // four and at most sixteen. Database work on the embedded database is computing, which more threads
  // than processors only slow down; a server database mostly makes a worker wait, and a few waits
  // then overlap.
  std::size_t workerThreads = 0;
  std::size_t maxConnections = kMaxConnections;  // lowered to what the descriptor limit allows
  std::size_t maxConnectionsPerClient = kMaxConnectionsPerClient;
  std::size_t maxBufferedBytes = kMaxBufferedBytes;
  std::size_t maxBufferedBytesPerClient = kMaxBufferedBytesPerClient;
  std::size_t reservedBufferedBytes = kReservedBufferedBytes;  // for connections holding an ordinary request
  // Gives the memory the allocator keeps freed back to the system; called (on a thread of its own)
  // once the connections held releaseAfterHolding of the budget at some point and now hold under a
  // quarter of their highest. None: never.
  std::function<void()> releaseFreedMemory{};
  std::size_t releaseAfterHolding = 4 * 1024 * 1024;
  std::size_t maxQueuedRequests = kMaxQueuedRequests;  // waiting for a database worker
  // Workers replaced while held up in a handler that was answered without them (its route's
  // answerWithin passed), at most.
  std::size_t maxHeldUpWorkers = kMaxHeldUpWorkers;
  // The client networks served; every client when absent.
  std::optional<std::vector<Ipv4Network>> allowedClients;
  // Port 0 binds a free port that the system picks (for tests and tools); boundPort() tells which.
  bool allowAnyFreePort = false;
};

// Raised by start and stop; the text is the one shown to the operator.
class HttpServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HttpServer {
 public:
  explicit HttpServer(HttpServerOptions options = {});
  // Stops the server, waiting once more unless a stop already gave up. Handlers that are still
  // running then are left to finish on their own and do not keep the process from ending.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // The web module kind: makes the module instance that serves each request. Taken at start.
  void setWebModuleKind(WebModuleFactory factory);

  // Binds `port` and listens (nothing when already active). Raises HttpServerError when that fails,
  // a port outside 1 to 65535 among the reasons; the server then stays inactive.
  void start(int port);
  // Closes the listener, closes every connection that is reading, idle or waiting for a worker,
  // and waits for the requests already in a handler to deliver their responses. Raises
  // HttpServerError(kStopTimeoutMessage) when some handler has not ended within the stop wait; the
  // server then still counts as active: it listens again on its port (so what is shown and what
  // listens agree) and the handlers still deliver when they end. A second stop waits again.
  void stop();
  bool isActive() const { return core_ != nullptr; }

  // The port actually bound while active, 0 otherwise.
  std::uint16_t boundPort() const;
  // Connections open now, and the most that may be open at once (after the descriptor limit).
  std::size_t openConnections() const;
  std::size_t connectionLimit() const;
  // Requests waiting for a database worker now, and the bytes of requests held in memory now.
  std::size_t queuedRequests() const;
  std::size_t bufferedBytes() const;

 private:
  class Core;
  HttpServerOptions options_;
  std::shared_ptr<const WebModuleFactory> makeModule_;
  bool stopGaveUp_ = false;  // the last stop raised the time-out
  std::unique_ptr<Core> core_;
};

}  // namespace vantel::http
