// One accepted connection: read the request within the time-outs and the budget, hand it over,
// send the answer, drain, close.
#include "web/http/connection.h"

#include <algorithm>
#include <array>

#include <asio/post.hpp>
#include <asio/write.hpp>

#include "web/http/limits.h"
#include "web/http/refusal_log.h"
#include "web/http/response_writer.h"

namespace vantel::http {
namespace {

constexpr std::string_view kContinueResponse = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::size_t kReadBufferBytes = 8192;

// What is left of the response after its first `sent` bytes: the rest of the head, the rest of the body.
std::array<asio::const_buffer, 2> unsent(const ResponseBytes& bytes, std::size_t sent) {
  std::size_t fromHead = std::min(sent, bytes.head.size());
  std::size_t fromBody = sent - fromHead;
  return {asio::buffer(bytes.head.data() + fromHead, bytes.head.size() - fromHead),
          asio::buffer(bytes.body.data() + fromBody, bytes.body.size() - fromBody)};
}

// The short text that goes with each refusal of the reader.
std::string_view refusalText(int status) {
  switch (status) {
    case 413:
      return "The request body is too large.";
    case 414:
      return "The request line is too long.";
    case 431:
      return "The request's header section is too large.";
    default:
      return "The request is malformed.";
  }
}

}  // namespace

Connection::Connection(ConnectionHost& host, asio::io_context& context, asio::ip::tcp::socket socket,
                       std::string remoteAddress, std::uint32_t remoteIpv4, std::uint16_t localPort,
                       std::shared_ptr<ClientShare> client)
    : host_(host),
      context_(context),
      socket_(std::move(socket)),
      remoteAddress_(std::move(remoteAddress)),
      remoteIpv4_(remoteIpv4),
      localPort_(localPort),
      client_(std::move(client)) {}

void Connection::start() {
  // Set before the first asynchronous operation, this one switch serves them too. It lets the
  // worker's write return at once when the socket is full.
  asio::error_code ignored;
  socket_.non_blocking(true, ignored);
  if (!host_.holdBytes(*client_, 0, kReadBufferBytes)) return finish();
  heldBytes_ = kReadBufferBytes;
  Clock::time_point now = Clock::now();
  requestDeadline_ = now + host_.requestTimeout();
  setDeadline(std::min(requestDeadline_, now + host_.idleTimeout()));
  read();
}

Connection::Clock::time_point Connection::deadline() const {
  // A handler's deadline is its own: the worker sets it as it begins, while the I/O thread may set
  // the connection's (a response sent in the handler's place).
  const auto& at = phase_ == Phase::Handling ? handlerDeadline_ : deadline_;
  return Clock::time_point(Clock::duration(at.load(std::memory_order_relaxed)));
}

void Connection::setDeadline(Clock::time_point at) {
  deadline_.store(at.time_since_epoch().count(), std::memory_order_relaxed);
}

void Connection::expire() {
  Phase phase = phase_;
  if (Clock::now() < deadline()) return;
  if (phase == Phase::Reading || phase == Phase::Writing || phase == Phase::Draining) {
    closeSocket();  // the pending read or write then fails and finishes the connection
  } else if (phase == Phase::Queued) {
    if (lateAnswer_ && Clock::now() >= arrivedAt_ + answerWithin_) {
      answerLateFromQueue();
    } else {
      answerBusy();
    }
  } else if (phase == Phase::Handling) {
    answerLate();
  }
}

bool Connection::answerLate() {
  if (phase_ != Phase::Handling || !lateAnswer_ || answeredLate_) return false;
  answeredLate_ = true;
  ResponseBytes bytes = lateAnswer_();
  if (!claim_->claimLate([this] { return host_.replaceHeldUpWorker(); })) return false;
  respond(std::move(bytes));
  return true;
}

void Connection::answerBusy() {
  // Claimed as a worker would claim it: the worker that takes the request later finds it answered.
  Phase expected = Phase::Queued;
  if (!phase_.compare_exchange_strong(expected, Phase::Handling)) return;
  refusalLog().record(refusal::kBusy, {{"client", remoteAddress_}});
  respond(busyResponse());
}

void Connection::answerLateFromQueue() {
  // Claimed as a worker would claim it: the worker that takes the request later finds it answered.
  Phase expected = Phase::Queued;
  if (!phase_.compare_exchange_strong(expected, Phase::Handling)) return;
  answeredLate_ = true;
  respond(lateAnswer_());
}

void Connection::answerLateAfter(std::chrono::milliseconds answerWithin, std::shared_ptr<AnswerClaim> claim,
                                 std::function<ResponseBytes()> lateAnswer) {
  answerWithin_ = answerWithin;
  claim_ = std::move(claim);
  lateAnswer_ = std::move(lateAnswer);
  // Its answer is due at its bound, from its arrival, whether or not a worker has taken it by then.
  const Clock::time_point due = arrivedAt_ + answerWithin_;
  setDeadline(std::min(Clock::time_point(Clock::duration(deadline_.load(std::memory_order_relaxed))), due));
  answerDue_.emplace(context_);
  answerDue_->expires_at(due);
  answerDue_->async_wait([connection = weak_from_this()](const asio::error_code& error) {
    if (auto self = connection.lock(); self && !error) self->expire();
  });
}

void Connection::read() {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kReadBufferBytes);
  socket_.async_read_some(asio::buffer(buffer_.get(), kReadBufferBytes),
                          [self = shared_from_this()](const asio::error_code& error, std::size_t bytes) {
                            self->onRead(error, bytes);
                          });
}

void Connection::onRead(const asio::error_code& error, std::size_t bytes) {
  if (phase_ != Phase::Reading) return finish();
  RequestReader::Status status;
  if (!error) {
    setDeadline(std::min(requestDeadline_, Clock::now() + host_.idleTimeout()));
    status = reader_.feed(std::string_view(buffer_.get(), bytes));
    if (!holdWhatTheRequestTakes()) {
      refusalLog().record(refusal::kMemoryBudget, {{"client", remoteAddress_}});
      return finish();
    }
  } else if (error == asio::error::eof) {
    status = reader_.finish();
  } else {
    return finish();  // reset, cut, timed out: the connection ends silently
  }

  if (status == RequestReader::Status::Refused) return refuse(reader_.refusalStatus());
  if (status == RequestReader::Status::Complete) return handOver();
  if (reader_.takeContinueRequest()) return sendContinue();
  read();
}

bool Connection::holdWhatTheRequestTakes() {
  // What the request read so far occupies (its parsed head and body, the read buffer) comes out of
  // the budget shared by every connection, or goes back to it: what is held counts, not what went by.
  std::size_t needed = kReadBufferBytes + reader_.footprint();
  if (needed > heldBytes_) {
    if (!host_.holdBytes(*client_, heldBytes_, needed - heldBytes_)) return false;
  } else {
    host_.releaseBytes(*client_, heldBytes_ - needed);
  }
  heldBytes_ = needed;
  return true;
}

void Connection::refuse(int status) {
  if (status == 0) return finish();
  Phase expected = Phase::Reading;
  if (!phase_.compare_exchange_strong(expected, Phase::Handling)) return finish();
  refusalLog().record(refusalReason(status), {{"client", remoteAddress_}, {"status", status}});
  buffer_.reset();
  respond(refusalResponse(status, refusalText(status)));
}

void Connection::sendContinue() {
  asio::async_write(socket_, asio::buffer(kContinueResponse.data(), kContinueResponse.size()),
                    [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                      if (error || self->phase_ != Phase::Reading) return self->finish();
                      self->read();
                    });
}

void Connection::handOver() {
  arrivedAt_ = Clock::now();
  phase_ = Phase::Queued;
  setDeadline(arrivedAt_ + host_.maxQueueWait());
  buffer_.reset();
  ReceivedRequest request = std::move(reader_.request());
  request.localPort = localPort_;
  request.remoteAddress = remoteAddress_;
  if (!host_.serve(shared_from_this(), std::move(request))) answerBusy();
}

bool Connection::beginHandling() {
  Phase expected = Phase::Queued;
  if (!phase_.compare_exchange_strong(expected, Phase::Handling)) return false;
  if (answerWithin_ > std::chrono::milliseconds::zero())
    handlerDeadline_.store((arrivedAt_ + answerWithin_).time_since_epoch().count(), std::memory_order_relaxed);
  return true;
}

void Connection::respond(ResponseBytes bytes) {
  {
    std::lock_guard lock(socketMutex_);
    if (phase_ != Phase::Handling) return;
    std::size_t sent = 0;
    asio::error_code error;
    while (socket_.is_open() && sent < bytes.size() && !error)
      sent += socket_.write_some(unsent(bytes, sent), error);
    bool blocked = error == asio::error::would_block || error == asio::error::try_again;
    if (socket_.is_open() && !error && sent == bytes.size()) {
      // Sent whole: the drain starts from here, so the I/O thread need not be woken for it; its
      // reads complete there. Nothing here touches the socket after that.
      socket_.shutdown(asio::ip::tcp::socket::shutdown_send, error);
      if (!error) {
        setDeadline(Clock::now() + host_.lingerTimeout());
        phase_ = Phase::Draining;
        drain();
        return;
      }
    } else if (socket_.is_open() && (blocked || !error)) {
      // The rest goes out from the I/O thread, within the write time-out; a response sent whole is
      // followed by the drain, which runs there too.
      output_ = std::move(bytes);
      outputSent_ = sent;
      asio::post(context_, [self = shared_from_this()] { self->writeRest(); });
      return;
    }
  }
  finish();  // the connection is gone
}

void Connection::writeRest() {
  if (phase_ != Phase::Handling) return;
  if (outputSent_ == output_.size()) return startDraining();
  setDeadline(Clock::now() + host_.writeTimeout());
  phase_ = Phase::Writing;
  asio::async_write(socket_, unsent(output_, outputSent_),
                    [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                      if (error || self->phase_ != Phase::Writing) return self->finish();
                      self->startDraining();
                    });
}

void Connection::startDraining() {
  output_ = ResponseBytes();
  asio::error_code error;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, error);
  if (error) return finish();
  setDeadline(Clock::now() + host_.lingerTimeout());
  phase_ = Phase::Draining;
  drain();
}

void Connection::drain() {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kReadBufferBytes);
  socket_.async_read_some(asio::buffer(buffer_.get(), kReadBufferBytes),
                          [self = shared_from_this()](const asio::error_code& error, std::size_t bytes) {
                            self->drained_ += bytes;
                            // The client's close (or reset, or the time-out) ends it; so does a
                            // client that goes on sending past the bound.
                            if (error || self->phase_ != Phase::Draining || self->drained_ > kMaxLingerBytes)
                              return self->finish();
                            self->drain();
                          });
}

void Connection::stopGently() {
  Phase phase = phase_;
  if (phase == Phase::Reading) return closeSocket();  // the pending read fails and finishes it
  // A request still waiting for a worker is dropped before it starts: nothing of it was done.
  if (phase == Phase::Queued && phase_.compare_exchange_strong(phase, Phase::Closed)) end();
}

void Connection::answerLateAndClose() {
  // The answer goes out whole (the socket takes a short one at once) before the close; a handler
  // without a late answer goes on and delivers its own.
  if (answerLate()) closeSocket();
}

void Connection::cut() {
  // A pending read, write or drain fails and finishes the connection; one whose handler is still
  // running finishes when the handler's answer comes back, which is then dropped.
  closeSocket();
}

void Connection::closeSocket() {
  std::lock_guard lock(socketMutex_);
  asio::error_code ignored;
  socket_.close(ignored);
}

void Connection::finish() {
  if (phase_.exchange(Phase::Closed) != Phase::Closed) end();
}

void Connection::end() {
  closeSocket();
  host_.releaseBytes(*client_, heldBytes_);
  heldBytes_ = 0;
  host_.finished(this);
}

}  // namespace vantel::http
