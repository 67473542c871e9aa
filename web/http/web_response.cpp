// The web response: the bytes that go out for it are made once, when it is sent.
#include "web/http/web_response.h"

#include "web/http/response_writer.h"

namespace vantel::http {

void WebResponse::send() {
  if (sent_) return;
  sentBytes_.head = writeResponseHead(*this);
  if (!forHeadRequest_) {
    if (hasContent()) {
      sentBytes_.body = std::move(content);
      content.clear();
    } else {
      sentBytes_.body = emptyContentBody(statusCode);
    }
  }
  sent_ = true;
}

}  // namespace vantel::http
