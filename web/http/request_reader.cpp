// Reads one HTTP request from the bytes of a connection, as they arrive, without touching a socket.
#include "web/http/request_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/ascii_text.h"
#include "web/http/limits.h"
#include "web/http/text.h"

namespace vantel::http {
namespace {

bool isServedMethod(std::string_view method) {
  return method == "GET" || method == "POST" || method == "HEAD";
}

const std::string* findHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringAsciiCase(key, name)) return &value;
  return nullptr;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Room kept between lines for the next one; a longer line's room is given back.
constexpr std::size_t kKeptLineRoom = 1024;

// The statuses of the refusals that are answered.
constexpr int kBadRequest = 400;
constexpr int kBodyTooLarge = 413;
constexpr int kUriTooLong = 414;
constexpr int kHeadersTooLarge = 431;

// A byte that no header line may hold: a control character other than the tab (a bare CR, a NUL).
bool isForbiddenInHeader(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; }

// What a string keeps on the heap besides its own object: nothing while it fits inside it.
std::size_t heapBytes(const std::string& text) { return text.capacity() > 15 ? text.capacity() + 1 : 0; }

// The Content-Length values of the headers, every header read as a comma-separated list.
BodyFraming lengthFraming(const HeaderList& headers) {
  std::size_t values = 0;
  long long length = -1;
  bool agree = true;
  for (const auto& [name, value] : headers) {
    if (!equalsIgnoringAsciiCase(name, "Content-Length")) continue;
    std::string_view rest = value;
    while (true) {
      std::size_t comma = rest.find(',');
      long long next = parseContentLength(rest.substr(0, comma));
      agree = agree && next >= 0 && (values == 0 || next == length);
      length = next;
      ++values;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (values == 0) return {BodyFraming::Kind::None, 0};
  if (values == 1) return length >= 0 ? BodyFraming{BodyFraming::Kind::Length, length}
                                      : BodyFraming{BodyFraming::Kind::BadLength, 0};
  return agree ? BodyFraming{BodyFraming::Kind::Length, length} : BodyFraming{BodyFraming::Kind::Ambiguous, 0};
}

}  // namespace

BodyFraming bodyFramingOf(const HeaderList& headers, std::string_view protocolVersion) {
  const std::string* coding = nullptr;
  std::size_t codings = 0;
  for (const auto& [name, value] : headers) {
    if (!equalsIgnoringAsciiCase(name, "Transfer-Encoding")) continue;
    coding = &value;
    ++codings;
  }
  BodyFraming byLength = lengthFraming(headers);
  if (codings == 0) return byLength;
  // A transfer coding beside a length, more than one coding, or one that an HTTP/1.0 peer cannot
  // have meant: a peer in front of this server may frame the body differently.
  bool chunkedAlone = codings == 1 && equalsIgnoringAsciiCase(*coding, "chunked") &&
                      byLength.kind == BodyFraming::Kind::None && !equalsIgnoringAsciiCase(protocolVersion, "HTTP/1.0");
  return {chunkedAlone ? BodyFraming::Kind::Chunked : BodyFraming::Kind::Ambiguous, 0};
}

long long parseContentLength(std::string_view value) {
  value = trimBlanks(value);
  if (value.empty()) return -1;
  long long result = 0;
  constexpr long long kMax = std::numeric_limits<long long>::max();
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    int digit = c - '0';
    result = (result > (kMax - digit) / 10) ? kMax : result * 10 + digit;
  }
  return result;
}

RequestReader::Status RequestReader::feed(std::string_view bytes) {
  while (!bytes.empty() && status_ == Status::NeedMore) {
    bool body = phase_ == Phase::Body || phase_ == Phase::BodyUntilClose || phase_ == Phase::ChunkData;
    bytes.remove_prefix(body ? feedBody(bytes) : feedLine(bytes));
  }
  return status_;
}

RequestReader::Status RequestReader::finish() {
  if (status_ != Status::NeedMore) return status_;
  if (phase_ == Phase::BodyUntilClose)
    complete();
  else
    refuse(0);  // cut short: the peer went before its request was whole
  return status_;
}

std::size_t RequestReader::footprint() const {
  std::size_t bytes = heapBytes(line_) + heapBytes(request_.method) + heapBytes(request_.target) +
                      heapBytes(request_.protocolVersion) + heapBytes(request_.body) +
                      request_.headers.capacity() * sizeof(HeaderList::value_type);
  for (const auto& [name, value] : request_.headers) bytes += heapBytes(name) + heapBytes(value);
  return bytes;
}

bool RequestReader::takeContinueRequest() {
  bool wanted = continueWanted_ && status_ == Status::NeedMore;
  continueWanted_ = false;
  return wanted;
}

std::size_t RequestReader::feedLine(std::string_view bytes) {
  const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
  std::size_t taken = lf ? static_cast<const char*>(lf) - bytes.data() + 1 : bytes.size();
  line_.append(bytes.data(), lf ? taken - 1 : taken);

  // The line so far may still lose a CR at its end, so it may run one byte over the limit until its LF.
  if (line_.size() > lineLimit() + 1) {
    refuse(overLimitStatus());
    return taken;
  }
  if (!lf) return taken;

  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  if (line_.size() > lineLimit())
    refuse(overLimitStatus());
  else
    takeLine(line_);
  // A long line's room goes back at once: only what the request keeps should be held for it.
  if (line_.capacity() > kKeptLineRoom)
    std::string().swap(line_);
  else
    line_.clear();
  return taken;
}

// How a line over the current phase's limit is answered.
int RequestReader::overLimitStatus() const {
  switch (phase_) {
    case Phase::RequestLine:
      return kUriTooLong;
    case Phase::Headers:
    case Phase::Trailers:
      return kHeadersTooLarge;
    default:
      return kBadRequest;  // a chunk-size line, or bytes where a chunk's line end belongs
  }
}

// The longest line the current phase accepts, without its line end.
std::size_t RequestReader::lineLimit() const {
  switch (phase_) {
    case Phase::RequestLine:
      return kMaxRequestLineBytes;
    case Phase::ChunkSize:
      return kMaxChunkLineBytes;
    case Phase::ChunkDataEnd:
      return 0;  // nothing between a chunk's data and its line end
    default:  // header and trailer lines share one budget, counted exactly as each line is taken
      return kMaxHeaderBytes - std::min(headerBytes_, kMaxHeaderBytes);
  }
}

void RequestReader::takeLine(std::string_view line) {
  switch (phase_) {
    case Phase::RequestLine:
      return takeRequestLine(line);
    case Phase::Headers:
    case Phase::Trailers:
      headerBytes_ += line.size() + 2;
      if (headerBytes_ > kMaxHeaderBytes || ++headerLines_ > kMaxHeaderLines) return refuse(kHeadersTooLarge);
      if (std::any_of(line.begin(), line.end(), isForbiddenInHeader)) return refuse(kBadRequest);
      if (phase_ == Phase::Headers) return takeHeaderLine(line);
      if (line.empty()) complete();  // trailer lines are passed over
      return;
    case Phase::ChunkSize:
      return takeChunkSizeLine(line);
    case Phase::ChunkDataEnd:
      phase_ = Phase::ChunkSize;
      return;
    default:
      return refuse(kBadRequest);
  }
}

void RequestReader::takeRequestLine(std::string_view line) {
  std::size_t lastBlank = line.rfind(' ');
  if (lastBlank == std::string_view::npos) return refuse(kBadRequest);
  request_.protocolVersion = std::string(line.substr(lastBlank + 1));
  std::string_view front = line.substr(0, lastBlank);
  std::size_t firstBlank = front.find(' ');
  request_.method = asciiUpper(front.substr(0, firstBlank));
  request_.target = firstBlank == std::string_view::npos ? "" : std::string(front.substr(firstBlank + 1));
  if (!isServedMethod(request_.method)) return refuse(0);
  // The versions this server speaks, as written (the name is case-sensitive).
  if (request_.protocolVersion != "HTTP/1.1" && request_.protocolVersion != "HTTP/1.0") return refuse(kBadRequest);
  phase_ = Phase::Headers;
}

void RequestReader::takeHeaderLine(std::string_view line) {
  if (line.empty()) return startBody();
  // A line folded onto the one before, or a name with blanks before its colon, could be read one
  // way here and another way by a proxy in front: such a request is refused, not guessed at.
  if (line.front() == ' ' || line.front() == '\t') return refuse(kBadRequest);
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;  // not a header; passed over
  if (colon > 0 && (line[colon - 1] == ' ' || line[colon - 1] == '\t')) return refuse(kBadRequest);
  request_.headers.emplace_back(std::string(trimBlanks(line.substr(0, colon))),
                                std::string(trimBlanks(line.substr(colon + 1))));
}

void RequestReader::startBody() {
  BodyFraming framing = bodyFramingOf(request_.headers, request_.protocolVersion);
  switch (framing.kind) {
    case BodyFraming::Kind::Ambiguous:
    case BodyFraming::Kind::BadLength:
      return refuse(kBadRequest);
    case BodyFraming::Kind::Chunked:
      phase_ = Phase::ChunkSize;
      break;
    case BodyFraming::Kind::Length:
      if (framing.length > static_cast<long long>(kMaxBodyBytes)) return refuse(kBodyTooLarge);
      if (framing.length == 0) return complete();
      phase_ = Phase::Body;
      bodyLength_ = static_cast<std::size_t>(framing.length);
      break;
    case BodyFraming::Kind::None:
      if (request_.method != "POST") return complete();
      phase_ = Phase::BodyUntilClose;
      break;
  }
  // An HTTP/1.0 client does not know the interim response and must not get one.
  const std::string* expect = findHeader(request_.headers, "Expect");
  continueWanted_ = expect && equalsIgnoringAsciiCase(*expect, "100-continue") &&
                    !equalsIgnoringAsciiCase(request_.protocolVersion, "HTTP/1.0");
}

// A chunk-size line: hex digits, then optional blanks and extensions (";" name ["=" value] ...),
// which are passed over. A size of 0 is the last chunk; the trailer section follows.
void RequestReader::takeChunkSizeLine(std::string_view line) {
  std::size_t digits = 0;
  std::size_t size = 0;
  const std::size_t room = kMaxBodyBytes - request_.body.size();
  for (; digits < line.size() && hexDigitValue(line[digits]) >= 0; ++digits) {
    size = size * 16 + static_cast<std::size_t>(hexDigitValue(line[digits]));
    if (size > room) return refuse(kBodyTooLarge);  // also keeps the sum from overflowing
  }
  if (digits == 0) return refuse(kBadRequest);
  std::string_view rest = line.substr(digits);
  while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
  if (!rest.empty() && rest.front() != ';') return refuse(kBadRequest);
  if (std::any_of(rest.begin(), rest.end(), isForbiddenInHeader)) return refuse(kBadRequest);
  if (size == 0) {
    phase_ = Phase::Trailers;
    return;
  }
  bodyLength_ = request_.body.size() + size;
  phase_ = Phase::ChunkData;
}

std::size_t RequestReader::feedBody(std::string_view bytes) {
  if (phase_ == Phase::BodyUntilClose) {
    if (request_.body.size() + bytes.size() > kMaxBodyBytes)
      refuse(kBodyTooLarge);
    else
      request_.body.append(bytes);
    return bytes.size();
  }
  std::size_t taken = std::min(bytes.size(), bodyLength_ - request_.body.size());
  request_.body.append(bytes.data(), taken);
  if (request_.body.size() == bodyLength_) {
    if (phase_ == Phase::ChunkData)
      phase_ = Phase::ChunkDataEnd;
    else
      complete();
  }
  return taken;
}

void RequestReader::refuse(int status) {
  status_ = Status::Refused;
  refusalStatus_ = status;
  phase_ = Phase::Done;
}

void RequestReader::complete() {
  status_ = Status::Complete;
  phase_ = Phase::Done;
}

}  // namespace vantel::http
