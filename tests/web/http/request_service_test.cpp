// Serving one request without a socket: fresh module, handled or not, handler errors.
#include <gtest/gtest.h>

#include <stdexcept>

#include "web/http/request_service.h"

namespace vantel::http {
namespace {

// Drives serveRequest without a connection: a request built in memory and a factory for a
// one-route module go in, and the joined response bytes come out for comparison. The route matches
// whatever path is asked for, so the handler a test passes in decides the outcome: content set,
// request declined, response already sent, or an exception thrown. Two further tests look at the
// factory itself, counting its calls and letting it throw.
ReceivedRequest get(const char* method = "GET") {
  ReceivedRequest r;
  r.method = method;
  r.target = "/x";
  r.protocolVersion = "HTTP/1.1";
  return r;
}

WebModuleFactory moduleWith(WebHandler handler) {
  // The handler is captured by value, so the factory can outlive the argument and build a new
  // module on each call.
  return [handler] {
    auto module = std::make_unique<WebModule>();
    module->addAction({.name = "only", .pathPattern = "*", .handler = handler});
    return module;
  };
}

// The response as the client receives it: the head, then the body.
std::string served(ReceivedRequest request, const WebModuleFactory& makeModule) {
  return serveRequest(std::move(request), makeModule).joined();
}

TEST(ServeRequest, HandlerErrorBecomes500WithItsText) {
  // The handler sets a type and partial content before it throws. The type survives into the 500
  // response, while the content gives way to the exception's text, whose 16 bytes set
  // Content-Length.
  auto bytes = served(get(), moduleWith([](const WebRequest&, WebResponse& response) -> bool {
                              response.contentType = "text/xml";
                              response.content = "partial";
                              throw std::runtime_error("Database is down");
                            }));
  EXPECT_EQ(bytes,
            "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/xml\r\n"
            "Content-Length: 16\r\nServer: VantelHTTP/1.0\r\n\r\nDatabase is down");
}

TEST(ServeRequest, ErrorWithoutTextGetsTheStatusPage) {
  // An int carries no message text, so the response falls back to the page made from the status
  // code.
  auto bytes = served(get(), moduleWith([](const WebRequest&, WebResponse&) -> bool { throw 42; }));
  EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), "HTTP/1.1 500 Internal Server Error");
  EXPECT_TRUE(bytes.ends_with("\r\n\r\n<HTML><BODY><B>500 Internal Server Error</B></BODY></HTML>\r\n")) << bytes;
}

TEST(ServeRequest, ResponseSentBeforeAnErrorStands) {
  auto bytes = served(get(), moduleWith([](const WebRequest&, WebResponse& response) -> bool {
                              response.content = "done";
                              // Sending fixes the bytes, so the later exception can no longer turn
                              // the 200 into a 500.
                              response.send();
                              throw std::runtime_error("late");
                            }));
  EXPECT_TRUE(bytes.starts_with("HTTP/1.1 200 OK\r\n")) << bytes;
  EXPECT_TRUE(bytes.ends_with("\r\n\r\ndone")) << bytes;
}

TEST(ServeRequest, NotHandledWritesThePreparedHeadOnly) {
  auto bytes = served(get(), moduleWith([](const WebRequest&, WebResponse&) { return false; }));
  EXPECT_EQ(bytes, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nServer: VantelHTTP/1.0\r\n\r\n");
}

TEST(ServeRequest, HeadAnswersWithTheHeadOfGet) {
  auto handler = [](const WebRequest&, WebResponse& response) {
    response.content = "twelve bytes";
    return true;
  };
  auto forGet = served(get("GET"), moduleWith(handler));
  auto forHead = served(get("HEAD"), moduleWith(handler));
  // HEAD must announce the length GET would send, here 12, and leave out just the body.
  EXPECT_EQ(forGet, forHead + "twelve bytes");
  EXPECT_NE(forHead.find("Content-Length: 12\r\n"), std::string::npos);
}

TEST(ServeRequest, FreshModuleForEveryRequest) {
  int made = 0;
  // This counter hides the helper function of the same name, which is why the test calls
  // serveRequest directly.
  int served = 0;
  WebModuleFactory factory = [&] {
    ++made;
    return moduleWith([&served](const WebRequest&, WebResponse&) { return ++served > 0; })();
  };
  serveRequest(get(), factory);
  serveRequest(get(), factory);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(served, 2);
}

TEST(ServeRequest, FailingModuleCreationIs500) {
  auto bytes = served(get(), [] () -> std::unique_ptr<WebModule> { throw std::runtime_error("no module"); });
  EXPECT_TRUE(bytes.starts_with("HTTP/1.1 500 Internal Server Error\r\n")) << bytes;
  EXPECT_TRUE(bytes.ends_with("\r\n\r\nno module")) << bytes;
}

}  // namespace
}  // namespace vantel::http
