// The web response: what a route handler fills in, and the bytes that go out for it, made once.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vantel::http {

// The bytes of a response as they go out: the head, then the body, written together with one
// gathering call so that the body is never copied behind the head.
struct ResponseBytes {
  std::string head;
  std::string body;

  std::size_t size() const { return head.size() + body.size(); }
  bool empty() const { return head.empty() && body.empty(); }
  std::string joined() const { return head + body; }
};

class WebResponse {
 public:
  // A response to a HEAD request is sent as its head alone.
  explicit WebResponse(bool forHeadRequest = false) : forHeadRequest_(forHeadRequest) {}

  int statusCode = 200;
  std::string contentType = "text/html";
  // The content: a text, or with contentIsStream set, a byte stream (which may be empty).
  std::string content;
  bool contentIsStream = false;
  std::vector<std::pair<std::string, std::string>> extraHeaders;  // written after the standard headers
  std::vector<std::string> cookies;                                // one Set-Cookie line each

  bool hasContent() const { return contentIsStream || !content.empty(); }
  void setContentStream(std::string bytes) {
    content = std::move(bytes);
    contentIsStream = true;
  }

  // Makes the bytes of the response as it stands now; later changes and calls change nothing. The
  // content moves into the bytes (it is not copied): it reads as empty afterwards.
  void send();
  bool sent() const { return sent_; }
  // The bytes made by send(), handed over once.
  ResponseBytes takeSentBytes() { return std::move(sentBytes_); }

 private:
  bool forHeadRequest_;
  bool sent_ = false;
  ResponseBytes sentBytes_;
};

}  // namespace vantel::http
