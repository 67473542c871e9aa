// The web response: what a route handler fills in, and the bytes that go out for it, made once.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vantel::http {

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

  // Makes the bytes of the response as it stands now; later changes and calls change nothing.
  void send();
  bool sent() const { return sent_; }
  bool forHeadRequest() const { return forHeadRequest_; }
  // The bytes made by send(), handed over once.
  std::string takeSentBytes() { return std::move(sentBytes_); }

 private:
  bool forHeadRequest_;
  bool sent_ = false;
  std::string sentBytes_;
};

}  // namespace vantel::http
