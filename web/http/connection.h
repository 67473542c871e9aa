// One accepted connection: reads its request on its I/O thread within the time-outs and the
// server's memory budget, hands the complete request to a worker, sends the response that comes
// back, then closes gracefully: it shuts its sending side and reads whatever the client still sends
// until the client closes (bounded in time and bytes), so that a client that sent more than its
// request never loses the response to a reset.
// Reading, draining and the rest of a response too large to go out at once run on the connection's
// single-threaded I/O context; the worker that ran the handler writes the response itself when the
// socket takes it whole, which saves a hand-over per request. A mutex keeps that write apart from a
// stop or a time-out closing the socket. The server's sweep reads the connection's deadline and
// calls expire() past it: a request still waiting for a worker then is answered 503, and one whose
// handler has run past its route's bound gets the route's late answer in its place.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "web/http/request_reader.h"
#include "web/http/web_response.h"

namespace vantel::http {

class ConnectionHost;

// What the connections from one client address hold of the server's budget together; shared by
// them and by the server.
struct ClientShare {
  std::atomic<std::size_t> heldBytes{0};
};

// Who answers a request whose handler has a deadline: its worker when the handler returns, or the
// connection at the deadline with the route's late answer, whichever comes first. Shared by the two.
class AnswerClaim {
 public:
  enum class By { Nobody, Worker, LateWorkerReplaced, Late };

  // The worker's claim once the handler has returned: Worker when the answer is still its to give,
  // otherwise who gave it.
  By claimForWorker() {
    std::lock_guard lock(mutex_);
    if (by_ == By::Nobody) by_ = By::Worker;
    return by_;
  }
  // The connection's claim at the deadline: false when the worker answered first. `replaceWorker`
  // (run under the claim, so that the worker learns its outcome) tells whether the held-up worker
  // was replaced.
  template <class ReplaceWorker>
  bool claimLate(ReplaceWorker replaceWorker) {
    std::lock_guard lock(mutex_);
    if (by_ != By::Nobody) return false;
    by_ = replaceWorker() ? By::LateWorkerReplaced : By::Late;
    return true;
  }

 private:
  std::mutex mutex_;
  By by_ = By::Nobody;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Clock = std::chrono::steady_clock;

  Connection(ConnectionHost& host, asio::io_context& context, asio::ip::tcp::socket socket,
             std::string remoteAddress, std::uint32_t remoteIpv4, std::uint16_t localPort,
             std::shared_ptr<ClientShare> client);

  asio::io_context& context() { return context_; }
  std::uint32_t remoteIpv4() const { return remoteIpv4_; }
  const std::string& remoteAddress() const { return remoteAddress_; }
  Clock::time_point acceptedAt() const { return acceptedAt_; }
  // Given up to make room for a newcomer, and closing (the server's lock guards it).
  bool evicted = false;
  // Still reading its request (or waiting for it): nothing of it is being served yet.
  bool reading() const { return phase_ == Phase::Reading; }

  // On the I/O thread: starts reading the request.
  void start();
  // On the I/O thread, before the request goes to a worker: once the handler has run for
  // `answerWithin`, `lateAnswer` answers in its place, if the claim is still open.
  void answerLateAfter(std::chrono::milliseconds answerWithin, std::shared_ptr<AnswerClaim> claim,
                       std::function<ResponseBytes()> lateAnswer);
  // On a worker, before the handler runs: false when the connection is gone, was cut or was
  // answered while its request waited (the handler must then not run).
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
  // On the I/O thread, when the stop's wait is over: a handler still running whose route gives a
  // late answer is answered so at once (its worker is let go), and the connection closes; any
  // other is left to run.
  void answerLateAndClose();
  // True while the request is inside its handler.
  bool handling() const { return phase_ == Phase::Handling; }
  // When the request had arrived whole and went to be served: its answer's bound runs from then.
  Clock::time_point arrivedAt() const { return arrivedAt_; }
  // When the connection must be done reading, writing or draining, its request must have left the
  // queue, or its handler must have answered (the far future when it has no bound).
  Clock::time_point deadline() const;
  // On the I/O thread, once the deadline may have passed: closes a connection still reading,
  // writing or draining past it; answers a request still queued with its route's late answer once
  // its bound (from its arrival) has passed, with 503 when it has none, and a handler still running
  // with the late answer.
  void expire();

 private:
  enum class Phase { Reading, Queued, Handling, Writing, Draining, Closed };

  void read();
  void onRead(const asio::error_code& error, std::size_t bytes);
  void sendContinue();
  void handOver();
  // Takes what the request occupies now from the server's budget (or gives back what it no longer
  // does); false when it does not fit.
  bool holdWhatTheRequestTakes();
  // A request the reader refused: answered with its status, or closed without a byte (0).
  void refuse(int status);
  // The route's late answer in the handler's place, when it has one and the worker has not
  // answered yet; true when it went out.
  bool answerLate();
  // A request that no worker took in time (or could take): 503, with Retry-After.
  void answerBusy();
  // A request still waiting for a worker when its answer is due: the route's late answer, and the
  // worker that takes it later finds it answered.
  void answerLateFromQueue();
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
  std::atomic<Clock::rep> handlerDeadline_ = Clock::time_point::max().time_since_epoch().count();
  Clock::time_point requestDeadline_;
  RequestReader reader_;
  std::string remoteAddress_;
  std::uint32_t remoteIpv4_;
  std::uint16_t localPort_;
  std::shared_ptr<ClientShare> client_;
  const Clock::time_point acceptedAt_ = Clock::now();
  ResponseBytes output_;
  std::size_t outputSent_ = 0;
  std::size_t drained_ = 0;       // bytes read and dropped after the response
  std::size_t heldBytes_ = 0;     // taken from the server's budget; given back when the connection ends
  std::unique_ptr<char[]> buffer_;  // while reading or draining
  Clock::time_point arrivedAt_{};               // set when the request goes to be served
  std::chrono::milliseconds answerWithin_{0};  // set before the request goes to a worker
  // Fires when the answer is due (the sweep's period is too coarse for a bound of seconds).
  std::optional<asio::steady_timer> answerDue_;
  std::shared_ptr<AnswerClaim> claim_;          // I/O thread only, as the two below
  std::function<ResponseBytes()> lateAnswer_;
  bool answeredLate_ = false;
};

// What a connection needs from the server that owns it.
class ConnectionHost {
 public:
  virtual ~ConnectionHost() = default;
  virtual std::chrono::milliseconds idleTimeout() const = 0;
  virtual std::chrono::milliseconds requestTimeout() const = 0;
  virtual std::chrono::milliseconds writeTimeout() const = 0;
  virtual std::chrono::milliseconds lingerTimeout() const = 0;
  // How long a complete request may wait for a worker.
  virtual std::chrono::milliseconds maxQueueWait() const = 0;
  // A worker is held up in a handler that was answered without it: true when another took its place.
  virtual bool replaceHeldUpWorker() = 0;
  // Takes bytes for a connection that holds `held` already from the budget shared by every
  // connection and from its client's share; false (nothing taken) when they do not fit. Given back
  // with releaseBytes.
  virtual bool holdBytes(ClientShare& client, std::size_t held, std::size_t bytes) = 0;
  virtual void releaseBytes(ClientShare& client, std::size_t bytes) = 0;
  // Runs the request on a worker; the response comes back through Connection::respond. False when
  // no worker can take it (the queue is full): the connection then answers 503.
  virtual bool serve(const std::shared_ptr<Connection>& connection, ReceivedRequest request) = 0;
  // The connection has closed and is done; called on whichever thread finished it.
  virtual void finished(Connection* connection) = 0;
};

}  // namespace vantel::http
