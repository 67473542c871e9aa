// Reads one HTTP request from the bytes of a connection, as they arrive, without touching a socket.
// It takes the request line, the headers and the body (by Content-Length, or for a POST without a
// valid one, up to the peer's closing of its sending side) and refuses what must get no response: a
// request line without a blank, a method other than GET, POST and HEAD, or anything over the limits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "web/http/received_request.h"

namespace vantel::http {

class RequestReader {
 public:
  enum class Status { NeedMore, Complete, Refused };

  // Takes the next bytes of the connection. Bytes after a complete request are ignored.
  Status feed(std::string_view bytes);
  // The peer closed its sending side: this completes a body read up to the close; any other request
  // that is not complete yet is refused.
  Status finish();
  Status status() const { return status_; }

  // True, once, when the head of a request with "Expect: 100-continue" has been read and its body is
  // still to come: the caller then sends the interim "100 Continue" response.
  bool takeContinueRequest();

  // The request read so far; whole once the status is Complete.
  ReceivedRequest& request() { return request_; }

 private:
  enum class Phase { RequestLine, Headers, Body, BodyUntilClose, Done };

  std::size_t feedLine(std::string_view bytes);
  std::size_t feedBody(std::string_view bytes);
  void takeRequestLine(std::string_view line);
  void takeHeaderLine(std::string_view line);
  void startBody();
  void refuse();
  void complete();

  Phase phase_ = Phase::RequestLine;
  Status status_ = Status::NeedMore;
  std::string line_;            // the line being read, without its end
  std::size_t headerBytes_ = 0;  // header bytes taken so far, line ends included
  std::size_t bodyLength_ = 0;  // expected when reading by Content-Length
  bool continueWanted_ = false;
  ReceivedRequest request_;
};

// The value of a Content-Length header: a whole number of 0 or more, or -1 when it is anything else.
// Numbers too large to represent come back as the largest value, which is over every limit.
long long parseContentLength(std::string_view value);

}  // namespace vantel::http
