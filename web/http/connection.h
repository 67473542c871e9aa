// One accepted connection: reads its request on its I/O thread within the time-outs, hands the
// complete request to the worker pool, and sends the response that comes back, then closes.
// Reading and the rest of a response too large to go out at once run on the connection's
// single-threaded I/O context; the worker that ran the handler writes the response itself when the
// socket takes it whole, which saves a hand-over per request. A mutex keeps that write apart from
// a stop or a time-out closing the socket. The server's sweep reads the connection's deadline and
// calls expire() past it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "web/http/request_reader.h"

namespace vantel::http {

class ConnectionHost;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(ConnectionHost& host, asio::io_context& context, asio::ip::tcp::socket socket,
             std::string remoteAddress, std::uint16_t localPort);

  asio::io_context& context() { return context_; }

  // On the I/O thread: starts reading the request.
  void start();
  // On a worker, once the handler is done: sends the response bytes and closes.
  void respond(std::string bytes);
  // On the I/O thread, when the server stops: closes the socket now. A running handler is still
  // waited for.
  void cut();
  // When the connection must be done reading or writing; the far future while a handler runs.
  std::chrono::steady_clock::time_point deadline() const;
  // On the I/O thread, once the deadline may have passed: closes a connection still reading or
  // writing past it.
  void expire();

 private:
  enum class Phase { Reading, Handling, Writing, Closed };
  using Clock = std::chrono::steady_clock;

  void read();
  void onRead(const asio::error_code& error, std::size_t bytes);
  void sendContinue();
  void handOver();
  void writeRest();
  void setDeadline(Clock::time_point at);
  void closeSocket();
  void finish();

  ConnectionHost& host_;
  asio::io_context& context_;
  std::mutex socketMutex_;  // guards closing and the worker's write
  asio::ip::tcp::socket socket_;
  std::atomic<Phase> phase_ = Phase::Reading;
  std::atomic<Clock::rep> deadline_ = Clock::time_point::max().time_since_epoch().count();
  Clock::time_point requestDeadline_;
  RequestReader reader_;
  std::string remoteAddress_;
  std::uint16_t localPort_;
  std::string output_;
  std::size_t outputSent_ = 0;
  std::unique_ptr<char[]> buffer_;  // while reading; freed when the request is complete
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
  // The connection has closed and is done; called on whichever thread finished it.
  virtual void finished(Connection* connection) = 0;
};

}  // namespace vantel::http
