// One accepted connection: reads its request on its I/O thread within the time-outs and the
// server's memory budget, hands the complete request to a worker, sends the response that comes
// back, then closes gracefully: it shuts its sending side and reads whatever the client still sends
// until the client closes (bounded in time and bytes), so that a client that sent more than its
// request never loses the response to a reset.
// Reading, draining and the rest of a response too large to go out at once run on the connection's
// single-threaded I/O context; the worker that ran the handler writes the response itself when the
// socket takes it whole, which saves a hand-over per request. A mutex keeps that write apart from a
// stop or a time-out closing the socket. The server's sweep reads the connection's deadline and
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
#include "web/http/web_response.h"

namespace vantel::http {

class ConnectionHost;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Clock = std::chrono::steady_clock;

  Connection(ConnectionHost& host, asio::io_context& context, asio::ip::tcp::socket socket,
             std::string remoteAddress, std::uint32_t remoteIpv4, std::uint16_t localPort);

  asio::io_context& context() { return context_; }
  std::uint32_t remoteIpv4() const { return remoteIpv4_; }

  // On the I/O thread: starts reading the request.
  void start();
  // On a worker, before the handler runs: false when the connection is gone or was cut while its
  // request waited (the handler must then not run).
  bool beginHandling();
  // On a worker, once the handler is done: sends the response bytes and closes.
  void respond(ResponseBytes bytes);
  // On the I/O thread, when the server stops: closes a connection that is reading, idle or whose
  // request still waits for a worker. A request already in its handler goes on and delivers its
  // response, and so does a response being written.
  void stopGently();
  // On the I/O thread, when the stop's wait is over: closes the connection whatever it does; a
  // handler still running drops its response when it is done.
  void cut();
  // True while the request is inside its handler.
  bool handling() const { return phase_ == Phase::Handling; }
  // When the connection must be done reading, writing or draining; the far future while its
  // request waits for or runs in a handler.
  Clock::time_point deadline() const;
  // On the I/O thread, once the deadline may have passed: closes a connection still reading,
  // writing or draining past it.
  void expire();

 private:
  enum class Phase { Reading, Queued, Handling, Writing, Draining, Closed };

  void read();
  void onRead(const asio::error_code& error, std::size_t bytes);
  void sendContinue();
  void handOver();
  void writeRest();
  void startDraining();
  void drain();
  void setDeadline(Clock::time_point at);
  void closeSocket();
  void finish();
  void end();  // once the phase has become Closed

  ConnectionHost& host_;
  asio::io_context& context_;
  std::mutex socketMutex_;  // guards closing and the worker's write
  asio::ip::tcp::socket socket_;
  std::atomic<Phase> phase_ = Phase::Reading;
  std::atomic<Clock::rep> deadline_ = Clock::time_point::max().time_since_epoch().count();
  Clock::time_point requestDeadline_;
  RequestReader reader_;
  std::string remoteAddress_;
  std::uint32_t remoteIpv4_;
  std::uint16_t localPort_;
  ResponseBytes output_;
  std::size_t outputSent_ = 0;
  std::size_t drained_ = 0;       // bytes read and dropped after the response
  std::size_t heldBytes_ = 0;     // taken from the server's budget; given back when the connection ends
  std::unique_ptr<char[]> buffer_;  // while reading or draining
};

// What a connection needs from the server that owns it.
class ConnectionHost {
 public:
  virtual ~ConnectionHost() = default;
  virtual std::chrono::milliseconds idleTimeout() const = 0;
  virtual std::chrono::milliseconds requestTimeout() const = 0;
  virtual std::chrono::milliseconds writeTimeout() const = 0;
  virtual std::chrono::milliseconds lingerTimeout() const = 0;
  // Takes bytes from the budget shared by every connection; false (nothing taken) when they do not
  // fit. Given back with releaseBytes.
  virtual bool holdBytes(std::size_t bytes) = 0;
  virtual void releaseBytes(std::size_t bytes) = 0;
  // Runs the request on a worker; the response comes back through Connection::respond. False when
  // no worker can take it (the queue is full): the connection then closes.
  virtual bool serve(const std::shared_ptr<Connection>& connection, ReceivedRequest request) = 0;
  // The connection has closed and is done; called on whichever thread finished it.
  virtual void finished(Connection* connection) = 0;
};

}  // namespace vantel::http
