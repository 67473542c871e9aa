// One accepted connection: reads its request on its I/O thread within the time-outs, hands the
// complete request to the worker pool, writes the response that comes back and closes. Every member
// function runs on the connection's own single-threaded I/O context.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "web/http/request_reader.h"

namespace vantel::http {

class ConnectionHost;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(ConnectionHost& host, asio::io_context& context, asio::ip::tcp::socket socket);

  asio::io_context& context() { return context_; }

  void start();
  // The response bytes of the handler have come back.
  void respond(std::string bytes);
  // The server is stopping: close the socket now. A running handler is still waited for.
  void cut();

 private:
  enum class Phase { Reading, Handling, Writing, Closed };
  using Clock = std::chrono::steady_clock;

  void read();
  void onRead(const asio::error_code& error, std::size_t bytes);
  void sendContinue();
  void handOver();
  void armTimer(Clock::time_point at);
  void onTimer(const asio::error_code& error);
  Clock::time_point readDeadline() const;
  void closeSocket();
  void finish();

  ConnectionHost& host_;
  asio::io_context& context_;
  asio::ip::tcp::socket socket_;
  asio::steady_timer timer_;
  Phase phase_ = Phase::Reading;
  Clock::time_point requestDeadline_;
  Clock::time_point idleDeadline_;
  Clock::time_point writeDeadline_;
  RequestReader reader_;
  std::string output_;
  std::array<char, 8192> buffer_;
};

// What a connection needs from the server that owns it.
class ConnectionHost {
 public:
  virtual ~ConnectionHost() = default;
  virtual std::chrono::milliseconds idleTimeout() const = 0;
  virtual std::chrono::milliseconds requestTimeout() const = 0;
  virtual std::chrono::milliseconds writeTimeout() const = 0;
  // Runs the request on a worker; the response comes back through Connection::respond.
  virtual void serve(const std::shared_ptr<Connection>& connection, ReceivedRequest request) = 0;
  // The connection has closed and is done.
  virtual void finished(Connection* connection) = 0;
};

}  // namespace vantel::http
