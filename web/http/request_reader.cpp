// Reads one HTTP request from the bytes of a connection, as they arrive, without touching a socket.
#include "web/http/request_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "web/http/limits.h"
#include "web/http/text.h"

namespace vantel::http {
namespace {

bool isServedMethod(std::string_view method) {
  return method == "GET" || method == "POST" || method == "HEAD";
}

const std::string* findHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (equalsIgnoreCase(key, name)) return &value;
  return nullptr;
}

}  // namespace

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
    std::size_t used = (phase_ == Phase::Body || phase_ == Phase::BodyUntilClose) ? feedBody(bytes)
                                                                                   : feedLine(bytes);
    bytes.remove_prefix(used);
  }
  return status_;
}

RequestReader::Status RequestReader::finish() {
  if (status_ != Status::NeedMore) return status_;
  if (phase_ == Phase::BodyUntilClose)
    complete();
  else
    refuse();
  return status_;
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
  std::size_t limit = phase_ == Phase::RequestLine ? kMaxRequestLineBytes + 1
                                                   : kMaxHeaderBytes - std::min(headerBytes_, kMaxHeaderBytes);
  if (line_.size() > limit) {
    refuse();
    return taken;
  }
  if (!lf) return taken;

  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  if (phase_ == Phase::RequestLine) {
    if (line_.size() > kMaxRequestLineBytes)
      refuse();
    else
      takeRequestLine(line_);
  } else {
    headerBytes_ += line_.size() + 2;
    if (headerBytes_ > kMaxHeaderBytes)
      refuse();
    else
      takeHeaderLine(line_);
  }
  line_.clear();
  return taken;
}

void RequestReader::takeRequestLine(std::string_view line) {
  std::size_t lastBlank = line.rfind(' ');
  if (lastBlank == std::string_view::npos) return refuse();
  request_.protocolVersion = std::string(line.substr(lastBlank + 1));
  std::string_view front = line.substr(0, lastBlank);
  std::size_t firstBlank = front.find(' ');
  request_.method = toUpperAscii(front.substr(0, firstBlank));
  request_.target = firstBlank == std::string_view::npos ? "" : std::string(front.substr(firstBlank + 1));
  if (!isServedMethod(request_.method)) return refuse();
  phase_ = Phase::Headers;
}

void RequestReader::takeHeaderLine(std::string_view line) {
  if (line.empty()) return startBody();
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;  // not a header; passed over
  request_.headers.emplace_back(std::string(trimBlanks(line.substr(0, colon))),
                                std::string(trimBlanks(line.substr(colon + 1))));
}

void RequestReader::startBody() {
  const std::string* header = findHeader(request_.headers, "Content-Length");
  long long length = header ? parseContentLength(*header) : -1;
  if (length > static_cast<long long>(kMaxBodyBytes)) return refuse();
  if (length > 0) {
    phase_ = Phase::Body;
    bodyLength_ = static_cast<std::size_t>(length);
  } else if (length < 0 && request_.method == "POST") {
    phase_ = Phase::BodyUntilClose;
  } else {
    return complete();
  }
  // An HTTP/1.0 client does not know the interim response and must not get one.
  const std::string* expect = findHeader(request_.headers, "Expect");
  continueWanted_ = expect && equalsIgnoreCase(*expect, "100-continue") &&
                    !equalsIgnoreCase(request_.protocolVersion, "HTTP/1.0");
}

std::size_t RequestReader::feedBody(std::string_view bytes) {
  if (phase_ == Phase::BodyUntilClose) {
    if (request_.body.size() + bytes.size() > kMaxBodyBytes)
      refuse();
    else
      request_.body.append(bytes);
    return bytes.size();
  }
  std::size_t taken = std::min(bytes.size(), bodyLength_ - request_.body.size());
  request_.body.append(bytes.data(), taken);
  if (request_.body.size() == bodyLength_) complete();
  return taken;
}

void RequestReader::refuse() {
  status_ = Status::Refused;
  phase_ = Phase::Done;
}

void RequestReader::complete() {
  status_ = Status::Complete;
  phase_ = Phase::Done;
}

}  // namespace vantel::http
