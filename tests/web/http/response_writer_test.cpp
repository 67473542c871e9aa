// The bytes written for a response: status line, header order, cookies, content, HEAD.
#include <gtest/gtest.h>

#include "web/http/response_writer.h"

namespace vantel::http {
namespace {

// Pins the exact bytes writeResponse makes from a WebResponse. The tests cover the order of the
// headers, the status page that stands in for missing content, and the head-only form used for
// HEAD. The last test follows send, which turns the response's current state into bytes that
// takeSentBytes later hands over.
TEST(ResponseWriter, WritesHeadInTheFixedOrder) {
  WebResponse response;
  response.contentType = "text/xml";
  response.content = "<x/>";
  response.extraHeaders = {{"X-One", "1"}, {"Cache-Control", "no-cache"}};
  response.cookies = {"a=1; path=/", "b=2"};
  EXPECT_EQ(writeResponse(response, false),
            "HTTP/1.1 200 OK\r\n"
            "Connection: close\r\n"
            "Content-Type: text/xml\r\n"
            "Content-Length: 4\r\n"
            "X-One: 1\r\n"
            "Cache-Control: no-cache\r\n"
            "Server: VantelHTTP/1.0\r\n"
            "Set-Cookie: a=1; path=/\r\n"
            "Set-Cookie: b=2\r\n"
            "\r\n"
            "<x/>");
}

TEST(ResponseWriter, ResponseWithoutContentGetsTheStatusPage) {
  WebResponse response;
  response.statusCode = 404;
  EXPECT_EQ(writeResponse(response, false),
            "HTTP/1.1 404 Not Found\r\n"
            "Connection: close\r\n"
            "Content-Type: text/html\r\n"
            "Server: VantelHTTP/1.0\r\n"
            "\r\n"
            "<HTML><BODY><B>404 Not Found</B></BODY></HTML>\r\n");
}

TEST(ResponseWriter, EmptyContentTypeAndEmptyStream) {
  WebResponse response;
  response.contentType = "";
  // A stream that was set but is empty still counts as content: the response states a length of 0
  // and no status page is added. The empty content type leaves its header line out.
  response.setContentStream("");
  EXPECT_EQ(writeResponse(response, false),
            "HTTP/1.1 200 OK\r\n"
            "Connection: close\r\n"
            "Content-Length: 0\r\n"
            "Server: VantelHTTP/1.0\r\n"
            "\r\n");
}

TEST(ResponseWriter, HeadGetsTheHeadOfGetAlone) {
  // The empty string covers the status page case: GET then sends a page after the head, yet
  // neither form states a length. The ten-digit string covers ordinary content, with
  // Content-Length 10 in both forms.
  for (std::string content : {"", "0123456789"}) {
    WebResponse response;
    response.content = content;
    std::string full = writeResponse(response, false);
    std::string head = writeResponse(response, true);
    EXPECT_EQ(head, writeResponseHead(response));
    EXPECT_EQ(full.substr(0, head.size()), head);
    EXPECT_GT(full.size(), head.size());
    EXPECT_EQ(head.find("Content-Length") != std::string::npos, !content.empty());
    EXPECT_EQ(head.find("Content-Length: 10\r\n") != std::string::npos, !content.empty());
  }
}

TEST(ResponseWriter, StandardReasonPhrases) {
  const std::pair<int, const char*> cases[] = {{200, "OK"},           {403, "Forbidden"},
                                               {404, "Not Found"},    {500, "Internal Server Error"},
                                               {100, "Continue"},     {301, "Moved Permanently"},
                                               {503, "Service Unavailable"}};
  for (const auto& [code, phrase] : cases) EXPECT_EQ(reasonPhrase(code), phrase) << code;
}

TEST(WebResponse, SendMakesTheBytesOnce) {
  // With true, send produces the head alone. Its length of 5 comes from "first", and changing the
  // content and status afterwards has no effect, because the second send leaves the bytes as they
  // are.
  WebResponse response(true);
  response.content = "first";
  response.send();
  response.content = "second, longer";
  response.statusCode = 500;
  response.send();
  EXPECT_TRUE(response.sent());
  EXPECT_EQ(response.takeSentBytes().joined(),
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 5\r\n"
            "Server: VantelHTTP/1.0\r\n\r\n");
}

}  // namespace
}  // namespace vantel::http
