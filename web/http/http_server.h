// The HTTP server: listens on one TCP port on every IPv4 interface, reads one request per
// connection, serves it with a fresh web module on a bounded pool of worker threads, writes the
// response and closes the connection. Created, started and stopped from one thread (the shell's).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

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
  std::size_t ioThreads = 1;       // accept, read and write
  std::size_t workerThreads = 16;  // run the route handlers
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

  // The port that the next start binds.
  void setPort(int port) { port_ = port; }
  int port() const { return port_; }

  // Binds and listens. Raises HttpServerError when that fails; the server then stays inactive.
  void start();
  // Closes the listener, cuts every open connection and waits for running handlers. Raises
  // HttpServerError(kStopTimeoutMessage) when they have not ended within the stop wait; the server
  // then still counts as active and a second stop waits again.
  void stop();
  bool isActive() const { return core_ != nullptr; }

  // The port actually bound while active, 0 otherwise.
  std::uint16_t boundPort() const;

 private:
  class Core;
  HttpServerOptions options_;
  std::shared_ptr<const WebModuleFactory> makeModule_;
  int port_ = 0;
  bool stopGaveUp_ = false;  // the last stop raised the time-out
  std::unique_ptr<Core> core_;
};

}  // namespace vantel::http
