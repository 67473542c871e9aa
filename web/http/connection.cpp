// One accepted connection: read the request within the time-outs, hand it over, write the answer.
#include "web/http/connection.h"

#include <algorithm>

#include <asio/write.hpp>

namespace vantel::http {
namespace {

constexpr std::string_view kContinueResponse = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace

Connection::Connection(ConnectionHost& host, asio::io_context& context, asio::ip::tcp::socket socket)
    : host_(host), context_(context), socket_(std::move(socket)), timer_(context) {}

void Connection::start() {
  Clock::time_point now = Clock::now();
  requestDeadline_ = now + host_.requestTimeout();
  idleDeadline_ = now + host_.idleTimeout();
  armTimer(readDeadline());
  read();
}

Connection::Clock::time_point Connection::readDeadline() const {
  return std::min(requestDeadline_, idleDeadline_);
}

void Connection::read() {
  socket_.async_read_some(asio::buffer(buffer_),
                          [self = shared_from_this()](const asio::error_code& error, std::size_t bytes) {
                            self->onRead(error, bytes);
                          });
}

void Connection::onRead(const asio::error_code& error, std::size_t bytes) {
  if (phase_ != Phase::Reading) return finish();
  RequestReader::Status status;
  if (!error) {
    idleDeadline_ = Clock::now() + host_.idleTimeout();
    status = reader_.feed(std::string_view(buffer_.data(), bytes));
  } else if (error == asio::error::eof) {
    status = reader_.finish();
  } else {
    return finish();  // reset, cut, timed out: the connection ends silently
  }

  if (status == RequestReader::Status::Refused) return finish();
  if (status == RequestReader::Status::Complete) return handOver();
  if (reader_.takeContinueRequest()) return sendContinue();
  read();
}

void Connection::sendContinue() {
  asio::async_write(socket_, asio::buffer(kContinueResponse.data(), kContinueResponse.size()),
                    [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                      if (error || self->phase_ != Phase::Reading) return self->finish();
                      self->read();
                    });
}

void Connection::handOver() {
  phase_ = Phase::Handling;
  timer_.cancel();
  ReceivedRequest request = std::move(reader_.request());
  asio::error_code error;
  auto local = socket_.local_endpoint(error);
  if (!error) request.localPort = local.port();
  auto remote = socket_.remote_endpoint(error);
  if (!error) request.remoteAddress = remote.address().to_string();
  host_.serve(shared_from_this(), std::move(request));
}

void Connection::respond(std::string bytes) {
  if (phase_ != Phase::Handling) return;
  if (!socket_.is_open()) return finish();
  phase_ = Phase::Writing;
  output_ = std::move(bytes);
  writeDeadline_ = Clock::now() + host_.writeTimeout();
  armTimer(writeDeadline_);
  asio::async_write(socket_, asio::buffer(output_),
                    [self = shared_from_this()](const asio::error_code&, std::size_t) { self->finish(); });
}

void Connection::cut() {
  // A pending read or write fails and finishes the connection; one whose handler is still running
  // finishes when the handler's answer comes back.
  closeSocket();
}

void Connection::armTimer(Clock::time_point at) {
  timer_.expires_at(at);
  timer_.async_wait([self = shared_from_this()](const asio::error_code& error) { self->onTimer(error); });
}

void Connection::onTimer(const asio::error_code& error) {
  if (error == asio::error::operation_aborted) return;
  Clock::time_point due;
  if (phase_ == Phase::Reading)
    due = readDeadline();
  else if (phase_ == Phase::Writing)
    due = writeDeadline_;
  else
    return;
  if (Clock::now() >= due)
    closeSocket();  // the pending read or write then fails and finishes the connection
  else
    armTimer(due);
}

void Connection::closeSocket() {
  asio::error_code ignored;
  socket_.close(ignored);
}

void Connection::finish() {
  if (phase_ == Phase::Closed) return;
  phase_ = Phase::Closed;
  closeSocket();
  timer_.cancel();
  host_.finished(this);
}

}  // namespace vantel::http
