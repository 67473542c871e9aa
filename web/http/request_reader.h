// Reads one HTTP request from the bytes of a connection, as they arrive, without touching a socket.
// It takes the request line, the headers and the body (by Content-Length; decoded from chunks under
// "Transfer-Encoding: chunked"; or for a POST with neither, up to the peer's closing of its sending
// side) and refuses the rest, each refusal with the status it is answered with: 414 for a request
// line over its limit, 431 for a header section over its size or number of lines, 413 for a body
// over its limit (announced or sent), and 400 for a malformed request: a request line without a
// blank or with a protocol version other than HTTP/1.0 and HTTP/1.1, a header line with a control
// character or folded onto the one before, a Content-Length that is not a whole number, malformed
// chunked framing, and a body whose length could be read two ways (Transfer-Encoding beside
// Content-Length, differing Content-Length values, a transfer coding other than "chunked" alone). A
// method other than GET, POST and HEAD, and a request cut short by the peer, are refused with no
// answer (status 0). How the bytes are split into pieces never matters.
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
  // The status a refused request is answered with; 0 when it gets no answer.
  int refusalStatus() const { return refusalStatus_; }
  // What the request read so far occupies in memory, about: its texts and its list of headers.
  std::size_t footprint() const;

  // True, once, when the head of a request with "Expect: 100-continue" has been read and its body is
  // still to come: the caller then sends the interim "100 Continue" response.
  bool takeContinueRequest();

  // The request read so far; whole once the status is Complete.
  ReceivedRequest& request() { return request_; }

 private:
  enum class Phase {
    RequestLine,
    Headers,
    Body,            // by Content-Length
    BodyUntilClose,  // up to the peer's close
    ChunkSize,       // a chunk-size line, with its extensions
    ChunkData,       // the data of a chunk
    ChunkDataEnd,    // the line end after a chunk's data
    Trailers,        // the trailer section after the last chunk, up to its empty line
    Done
  };

  std::size_t feedLine(std::string_view bytes);
  std::size_t feedBody(std::string_view bytes);
  std::size_t lineLimit() const;
  int overLimitStatus() const;
  void takeLine(std::string_view line);
  void takeRequestLine(std::string_view line);
  void takeHeaderLine(std::string_view line);
  void takeChunkSizeLine(std::string_view line);
  void startBody();
  void refuse(int status);
  void complete();

  Phase phase_ = Phase::RequestLine;
  Status status_ = Status::NeedMore;
  int refusalStatus_ = 0;
  std::string line_;            // the line being read, without its end
  std::size_t headerBytes_ = 0;  // header bytes taken so far, line ends included
  std::size_t headerLines_ = 0;  // header and trailer lines taken so far, the empty one included
  std::size_t bodyLength_ = 0;  // expected when reading by Content-Length, or up to the current chunk's end
  bool continueWanted_ = false;
  ReceivedRequest request_;
};

// The value of a Content-Length header: a whole number of 0 or more, or -1 when it is anything else.
// Numbers too large to represent come back as the largest value, which is over every limit.
long long parseContentLength(std::string_view value);

// How the body of a request is framed, from its headers.
struct BodyFraming {
  enum class Kind {
    None,        // neither Content-Length nor Transfer-Encoding
    Length,      // Content-Length, one value (a list of equal values counts as one)
    BadLength,   // one Content-Length value that is not a whole number: refused
    Chunked,     // Transfer-Encoding: chunked
    Ambiguous    // anything a peer could read another way: refused
  };
  Kind kind = Kind::None;
  long long length = 0;  // for Length
};
BodyFraming bodyFramingOf(const HeaderList& headers, std::string_view protocolVersion);

}  // namespace vantel::http
