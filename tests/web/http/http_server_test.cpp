// The HTTP server over real loopback sockets: the wire behaviour of requests and responses,
// refusals, time-outs, parallel handlers, start failures and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "loopback_client.h"
#include "tests/support/eventually.h"
#include "web/http/client_networks.h"
#include "web/http/http_server.h"
#include "web/http/limits.h"
#include "web/vantel_web_module.h"
#include "tests/support/threads_test.h"

namespace vantel::http {
namespace {

using namespace std::chrono_literals;
using testing_support::exchange;
using testing_support::LoopbackClient;
using testing_support::PortBlocker;

// Answers with the route, the method, the path and the content, so a test sees what was received.
WebHandler echo(std::string route) {
  return [route](const WebRequest& request, WebResponse& response) {
    if (request.pathInfo == "/wsdl/throw") throw std::runtime_error("Handler failed");
    if (request.pathInfo == "/wsdl/empty") return true;
    response.contentType = "text/plain";
    response.content = route + " " + request.method + " " + request.pathInfo + " [" + request.content + "]";
    return true;
  };
}

std::string ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nServer: VantelHTTP/1.0\r\n\r\n" + body;
}

// A refusal of the server's own: its status line, then its text as a plain-text body.
std::string refusal(const std::string& status, const std::string& text) {
  return "HTTP/1.1 " + status + "\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(text.size() + 2) + "\r\nServer: VantelHTTP/1.0\r\n\r\n" + text + "\r\n";
}
std::string repeated(const std::string& text, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}
const std::string kMalformed = refusal("400 Bad Request", "The request is malformed.");
const std::string kBodyTooLarge = refusal("413 Payload Too Large", "The request body is too large.");

HttpServerOptions testOptions() {
  HttpServerOptions options;
  options.address = "127.0.0.1";
  options.allowAnyFreePort = true;
  options.idleTimeout = 5s;
  options.requestTimeout = 10s;
  options.stopWait = 10s;
  options.workerThreads = 4;
  return options;
}

class Server : public testing::Test {
 protected:
  void start(VantelWebHandlers handlers, HttpServerOptions options = testOptions()) {
    server_ = std::make_unique<HttpServer>(options);
    server_->setWebModuleKind(TVantelWebModule::kind(std::move(handlers)));
    server_->start(0);
    port_ = server_->boundPort();
    ASSERT_NE(port_, 0);
  }
  void startEcho(HttpServerOptions options = testOptions()) {
    start({.serviceListing = echo("listing"), .soapDispatch = echo("soap"), .wsdlPublish = echo("wsdl")}, options);
  }
  std::unique_ptr<HttpServer> server_;
  std::uint16_t port_ = 0;
};

struct WireCase {
  const char* name;
  std::string request;
  bool shutdownSend;  // the client closes its sending side after the request
  std::string response;  // "" for: closed without a byte
};

class ServerWire : public Server, public testing::WithParamInterface<WireCase> {};

TEST_P(ServerWire, AnswersExactly) {
  startEcho();
  EXPECT_EQ(exchange(port_, GetParam().request, GetParam().shutdownSend), GetParam().response);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerWire,
    testing::Values(
        WireCase{"root", "GET / HTTP/1.1\r\nHost: pos\r\n\r\n", false, ok("listing GET / []")},
        WireCase{"soap", "POST /soap/IVantelWebService HTTP/1.1\r\nContent-Length: 4\r\n\r\n<e/>", false,
                 ok("soap POST /soap/IVantelWebService [<e/>]")},
        WireCase{"soap_in_capitals", "POST /SOAP/IVANTELWEBSERVICE HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", false,
                 ok("soap POST /SOAP/IVANTELWEBSERVICE [ab]")},
        WireCase{"get_on_soap_is_default", "GET /soap/IVantelWebService HTTP/1.1\r\n\r\n", false,
                 ok("listing GET /soap/IVantelWebService []")},
        WireCase{"soapbox", "post /soapbox HTTP/1.0\r\nContent-Length: 0\r\n\r\n", false, ok("soap POST /soapbox []")},
        WireCase{"wsdl", "GET /wsdl/IVantelWebService HTTP/1.1\r\n\r\n", false,
                 ok("wsdl GET /wsdl/IVantelWebService []")},
        WireCase{"inspection", "GET /inspection.wsil HTTP/1.1\r\n\r\n", false, ok("listing GET /inspection.wsil []")},
        WireCase{"post_with_query_string", "POST /soap/x?a=1 HTTP/1.1\r\nContent-Length: 3\r\n\r\nb=2", false,
                 ok("soap POST /soap/x [b=2&a=1]")},
        WireCase{"post_without_length", "POST /soap/x HTTP/1.1\r\nContent-Type: text/xml\r\n\r\nup to the close", true,
                 ok("soap POST /soap/x [up to the close]")},
        WireCase{"head", "HEAD /wsdl HTTP/1.1\r\n\r\n", false,
                 "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: 18\r\n"
                 "Server: VantelHTTP/1.0\r\n\r\n"},  // the head of "wsdl HEAD /wsdl []" alone
        WireCase{"empty_content", "GET /wsdl/empty HTTP/1.1\r\n\r\n", false,
                 "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nServer: VantelHTTP/1.0\r\n\r\n"
                 "<HTML><BODY><B>200 OK</B></BODY></HTML>\r\n"},
        WireCase{"handler_error", "GET /wsdl/throw HTTP/1.1\r\n\r\n", false,
                 "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/html\r\n"
                 "Content-Length: 14\r\nServer: VantelHTTP/1.0\r\n\r\nHandler failed"},
        WireCase{"put", "PUT /soap/x HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", false, ""},
        WireCase{"delete", "DELETE / HTTP/1.1\r\n\r\n", false, ""},
        WireCase{"options", "OPTIONS * HTTP/1.1\r\n\r\n", false, ""},
        WireCase{"line_without_blank", "GET\r\n\r\n", false, kMalformed},
        WireCase{"cut_short", "POST /soap/x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", true, ""},
        WireCase{"request_line_too_long", "GET /" + std::string(kMaxRequestLineBytes, 'a') + " HTTP/1.1\r\n\r\n", false,
                 refusal("414 URI Too Long", "The request line is too long.")},
        WireCase{"headers_too_long", "GET / HTTP/1.1\r\nX: " + std::string(kMaxHeaderBytes, 'h') + "\r\n\r\n", false,
                 refusal("431 Request Header Fields Too Large", "The request's header section is too large.")},
        WireCase{"too_many_header_lines", "GET / HTTP/1.1\r\n" + repeated(":\r\n", kMaxHeaderLines + 1) + "\r\n", false,
                 refusal("431 Request Header Fields Too Large", "The request's header section is too large.")},
        WireCase{"bad_length", "POST /soap/x HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc", false, kMalformed},
        WireCase{"unknown_version", "GET / HTTP/2.0\r\n\r\n", false, kMalformed},
        WireCase{"body_too_long",
                 "POST /soap/x HTTP/1.1\r\nContent-Length: " + std::to_string(kMaxBodyBytes + 1) + "\r\n\r\nabc", false,
                 kBodyTooLarge},
        WireCase{"chunked", "POST /soap/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n6;a=b\r\nhello \r\n5\r\nworld\r\n0\r\n\r\n",
                 false, ok("soap POST /soap/x [hello world]")},
        WireCase{"chunked_with_query_string",
                 "POST /soap/x?a=1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nb=2\r\n0\r\nX: t\r\n\r\n", false,
                 ok("soap POST /soap/x [b=2&a=1]")},
        WireCase{"chunked_beside_length",
                 "POST /soap/x HTTP/1.1\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", false,
                 kMalformed},
        WireCase{"lengths_differ", "POST /soap/x HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", false,
                 kMalformed},
        WireCase{"chunk_framing_broken", "POST /soap/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhello\r\n0\r\n\r\n",
                 true, kMalformed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Server, BodyUpToTheCloseOverTheLimitIsRefused) {
  startEcho();
  LoopbackClient client(port_);
  client.send("POST /soap/x HTTP/1.1\r\n\r\n");
  std::string chunk(16 * 1024, 'b');
  for (std::size_t sent = 0; sent <= kMaxBodyBytes; sent += chunk.size())
    if (!client.send(chunk)) break;  // the server may close while the body is still coming
  client.shutdownSend();
  std::string received;
  EXPECT_TRUE(client.readToClose(&received));
  EXPECT_EQ(received, kBodyTooLarge);
}

TEST_F(Server, ContinueComesBeforeTheBodyIsSent) {
  startEcho();
  const std::pair<std::string, std::string> framings[] = {{"Content-Length: 5", "hello"},
                                                          {"Transfer-Encoding: chunked", "5\r\nhello\r\n0\r\n\r\n"}};
  for (const auto& [header, body] : framings) {
    LoopbackClient client(port_);
    client.send("POST /soap/x HTTP/1.1\r\nExpect: 100-continue\r\n" + header + "\r\n\r\n");
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    std::string received;
    while (received.size() < interim.size()) {
      std::string more = client.readSome();
      if (more.empty()) break;
      received += more;
    }
    ASSERT_EQ(received, interim) << header;
    client.send(body);
    received.clear();
    EXPECT_TRUE(client.readToClose(&received)) << header;
    EXPECT_EQ(received, ok("soap POST /soap/x [hello]")) << header;
  }
}

TEST_F(Server, HandlerSeesTheConnectionAndHost) {
  std::promise<WebRequest> seen;
  start({.serviceListing = [&seen](const WebRequest& request, WebResponse&) {
    seen.set_value(request);
    return true;
  }});
  exchange(port_, "GET /p?x=a%20b HTTP/1.1\r\nHost: pos.local\r\nCookie: w=7\r\n\r\n");
  WebRequest request = seen.get_future().get();
  EXPECT_EQ(request.remoteAddress, "127.0.0.1");
  EXPECT_EQ(request.host, "pos.local");
  EXPECT_EQ(request.serverPort, port_);
  EXPECT_EQ(request.protocolVersion, "HTTP/1.1");
  EXPECT_EQ(request.queryField("x"), "a b");
  EXPECT_EQ(request.header("cookie"), "w=7");
}

// Blocks handlers until released, and lets a test wait for a number of them to be inside.
class Gate {
 public:
  WebHandler handler(std::string body) {
    return [this, body](const WebRequest&, WebResponse& response) {
      std::unique_lock lock(mutex_);
      ++inside_;
      changed_.notify_all();
      changed_.wait_for(lock, 30s, [&] { return open_; });
      response.content = body;
      ++left_;
      changed_.notify_all();
      return true;
    };
  }
  bool waitInside(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return inside_ >= count; });
  }
  // Handlers whose answers nobody waits for must have left before the gate goes.
  bool waitLeft(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return left_ >= count; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int inside_ = 0;
  int left_ = 0;
  bool open_ = false;
};

THREADS_TEST_F(Server, SlowRequestsAreServedInParallel) {
  Gate gate;
  start({.soapDispatch = gate.handler("done")});
  auto first = std::async(std::launch::async, [&] { return exchange(port_, "POST /soap/a HTTP/1.1\r\nContent-Length: 0\r\n\r\n"); });
  auto second = std::async(std::launch::async, [&] { return exchange(port_, "POST /soap/b HTTP/1.1\r\nContent-Length: 0\r\n\r\n"); });
  // Both handlers are inside at once: neither request waits for the other.
  bool both = gate.waitInside(2);
  gate.open();
  EXPECT_TRUE(both);
  EXPECT_TRUE(first.get().ends_with("\r\n\r\ndone"));
  EXPECT_TRUE(second.get().ends_with("\r\n\r\ndone"));
}

TEST_F(Server, SilentConnectionIsClosedWhileOthersAreServed) {
  HttpServerOptions options = testOptions();
  options.idleTimeout = 300ms;
  startEcho(options);
  LoopbackClient silent(port_);
  LoopbackClient halfway(port_);
  halfway.send("GET / HTTP/1.1\r\n");
  EXPECT_EQ(exchange(port_, "GET / HTTP/1.1\r\n\r\n"), ok("listing GET / []"));
  std::string received = "unset";
  received.clear();
  EXPECT_TRUE(silent.readToClose(&received));
  EXPECT_EQ(received, "");
  EXPECT_TRUE(halfway.readToClose(&received));
  EXPECT_EQ(received, "");
}

TEST_F(Server, RequestTakingTooLongIsClosed) {
  HttpServerOptions options = testOptions();
  options.requestTimeout = 500ms;
  startEcho(options);
  LoopbackClient slow(port_);
  slow.send("GET / HTTP/1.1\r\nX-Slow: ");
  // One byte at a time, each well within the idle time-out, never ending the headers.
  bool closed = false;
  for (int i = 0; i < 200 && !closed; ++i) {
    slow.send("a");
    closed = slow.closedWithin(50);
  }
  EXPECT_TRUE(closed);
}

// A response far larger than the socket buffers: what the worker cannot write at once goes out
// from the I/O thread.
WebHandler bigResponse(std::size_t size) {
  return [size](const WebRequest&, WebResponse& response) {
    response.content.resize(size);
    for (std::size_t i = 0; i < size; ++i) response.content[i] = static_cast<char>('a' + i % 26);
    return true;
  };
}

TEST_F(Server, LargeResponseArrivesWhole) {
  constexpr std::size_t kSize = 24 << 20;
  start({.serviceListing = bigResponse(kSize)});
  std::string received = exchange(port_, "GET / HTTP/1.1\r\n\r\n");
  std::size_t head = received.find("\r\n\r\n") + 4;
  ASSERT_EQ(received.size() - head, kSize);
  for (std::size_t i = 0; i < kSize; i += 4099) ASSERT_EQ(received[head + i], static_cast<char>('a' + i % 26)) << i;
}

TEST_F(Server, ResponseNobodyReadsIsDroppedAfterTheWriteTimeOut) {
  constexpr std::size_t kSize = 48 << 20;
  HttpServerOptions options = testOptions();
  options.writeTimeout = 100ms;
  start({.serviceListing = bigResponse(kSize)}, options);
  LoopbackClient client(port_);
  ASSERT_TRUE(test::eventually([&] { return server_->openConnections() == 1; }));  // taken, and waiting
  client.send("GET / HTTP/1.1\r\n\r\n");
  // Reads nothing until the write time-out has run out and the server has let the connection go.
  ASSERT_TRUE(test::eventually([&] { return server_->openConnections() == 0; }));
  std::string received;
  EXPECT_TRUE(client.readToClose(&received));
  EXPECT_TRUE(received.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_LT(received.size(), kSize);
}

TEST_F(Server, PortInUseFailsAndAFreePortWorksAfterwards) {
  PortBlocker blocker;
  HttpServerOptions options = testOptions();
  options.address = "0.0.0.0";  // every interface, as in production
  HttpServer server(options);
  try {
    server.start(blocker.port());
    FAIL() << "start succeeded on a port in use";
  } catch (const HttpServerError& error) {
    EXPECT_STREQ(error.what(), "Could not bind socket. Address and port are already in use.");
  }
  EXPECT_FALSE(server.isActive());
  EXPECT_EQ(server.boundPort(), 0);
  server.start(0);
  EXPECT_TRUE(server.isActive());
  EXPECT_NE(server.boundPort(), blocker.port());
  server.stop();
  EXPECT_FALSE(server.isActive());
}

THREADS_TEST_F(Server, RestartsOnTheSamePortRightAfterServing) {
  startEcho();
  // The server closes its connections first, so they linger in TIME_WAIT on this port.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(exchange(port_, "GET / HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 200 OK"));
  }
  server_->stop();
  EXPECT_NO_THROW(server_->start(port_));
  EXPECT_TRUE(server_->isActive());
  EXPECT_TRUE(exchange(port_, "GET / HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 200 OK"));
}

TEST_F(Server, PortOutsideTheRangeFails) {
  HttpServerOptions options = testOptions();
  options.allowAnyFreePort = false;
  HttpServer server(options);
  for (int port : {0, -1, 65536, 70000}) {
    try {
      server.start(port);
      ADD_FAILURE() << "start succeeded on port " << port;
    } catch (const HttpServerError& error) {
      EXPECT_NE(std::string(error.what()).find("Invalid port " + std::to_string(port)), std::string::npos)
          << error.what();
    }
    EXPECT_FALSE(server.isActive());
  }
}

THREADS_TEST_F(Server, StopClosesIdleAndReadingConnectionsAndLetsARunningHandlerDeliver) {
  Gate gate;
  start({.soapDispatch = gate.handler("late")});
  LoopbackClient inHandler(port_);
  inHandler.send("POST /soap HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
  ASSERT_TRUE(gate.waitInside(1));
  LoopbackClient idle(port_);
  LoopbackClient halfway(port_);
  halfway.send("GET / HTTP/1.1\r\nHost: x\r\n");
  auto stopped = std::async(std::launch::async, [&] { server_->stop(); });
  // The idle and the half-sent connections are closed at once, without a byte, while the handler
  // still runs.
  std::string received;
  EXPECT_TRUE(idle.readToClose(&received));
  EXPECT_TRUE(halfway.readToClose(&received));
  EXPECT_EQ(received, "");
  EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout);
  gate.open();
  // The request that was in its handler gets its whole answer, and then the stop ends.
  EXPECT_TRUE(inHandler.readToClose(&received));
  EXPECT_TRUE(received.starts_with("HTTP/1.1 200 OK\r\n")) << received;
  EXPECT_TRUE(received.ends_with("\r\n\r\nlate"));
  EXPECT_NO_THROW(stopped.get());
  EXPECT_FALSE(server_->isActive());
}

THREADS_TEST_F(Server, StopThatGivesUpListensAgainAndTheHandlerStillDelivers) {
  Gate gate;
  HttpServerOptions options = testOptions();
  options.stopWait = 200ms;
  start({.serviceListing = echo("listing"), .soapDispatch = gate.handler("late")}, options);
  LoopbackClient stuck(port_);
  stuck.send("POST /soap HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
  ASSERT_TRUE(gate.waitInside(1));
  try {
    server_->stop();
    ADD_FAILURE() << "stop returned with a handler still running";
  } catch (const HttpServerError& error) {
    EXPECT_STREQ(error.what(), "Terminate Thread Timeout");
  }
  // Still active, and truly so: it listens on its port and serves.
  EXPECT_TRUE(server_->isActive());
  EXPECT_EQ(exchange(port_, "GET / HTTP/1.1\r\n\r\n"), ok("listing GET / []"));
  gate.open();
  std::string received;
  EXPECT_TRUE(stuck.readToClose(&received));
  EXPECT_TRUE(received.ends_with("\r\n\r\nlate")) << received;
  // The second stop waits again, and this time the handler has ended.
  EXPECT_NO_THROW(server_->stop());
  EXPECT_FALSE(server_->isActive());
}

THREADS_TEST_F(Server, BytesSentAfterTheRequestDoNotCostTheResponse) {
  // The client sends a pipelined second request that the server will not serve, and reads the
  // response as it comes. A response larger than the socket buffers is still going out when the
  // server is done writing it: closing then with those bytes unread would reset the connection and
  // throw away what had not left yet.
  constexpr std::size_t kSize = 8 << 20;
  start({.serviceListing = bigResponse(kSize)});
  for (int round = 0; round < 3; ++round) {
    LoopbackClient client(port_);
    client.send("GET / HTTP/1.1\r\n\r\n");
    std::this_thread::sleep_for(10ms);
    client.send("GET /again HTTP/1.1\r\n\r\n");
    std::string received;
    client.readToClose(&received);
    std::size_t head = received.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos) << "round " << round;
    EXPECT_EQ(received.size() - head - 4, kSize) << "round " << round;
  }
}

THREADS_TEST_F(Server, ConnectionsBeyondTheLimitsAreRefusedWhileOthersAreServed) {
  HttpServerOptions options = testOptions();
  options.maxConnections = 6;
  options.maxConnectionsPerClient = 3;
  startEcho(options);
  std::vector<std::unique_ptr<LoopbackClient>> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<LoopbackClient>(port_));
  // One client address has its share: its next connection is closed without a byte...
  EXPECT_EQ(exchange(port_, "GET / HTTP/1.1\r\n\r\n"), "");
  // ...while another address is served, up to the server's own limit.
  for (int i = 0; i < 2; ++i) held.push_back(std::make_unique<LoopbackClient>(port_, "127.0.0.2"));
  LoopbackClient other(port_, "127.0.0.3");
  other.send("GET / HTTP/1.1\r\n\r\n");
  std::string received;
  EXPECT_TRUE(other.readToClose(&received));
  EXPECT_EQ(received, ok("listing GET / []"));
  // The sixth open connection is `other`, which is still being closed (it has not closed its side).
  // Every place is taken: a newcomer from an address that holds none is given the place of the
  // oldest connection still reading of the address that holds the most (127.0.0.1's first).
  {
    LoopbackClient newcomer(port_, "127.0.0.4");
    newcomer.send("GET / HTTP/1.1\r\n\r\n");
    received.clear();
    EXPECT_TRUE(newcomer.readToClose(&received));
    EXPECT_EQ(received, ok("listing GET / []"));
    EXPECT_TRUE(held[0]->closedWithin(5000));
  }
  // A freed place is taken again.
  held.erase(held.begin(), held.begin() + 2);
  ASSERT_TRUE(test::eventually([&] { return server_->openConnections() < 6; }));
  EXPECT_EQ(exchange(port_, "GET / HTTP/1.1\r\n\r\n"), ok("listing GET / []"));
}

THREADS_TEST_F(Server, ConnectionThatWouldOverrunTheMemoryBudgetIsRefused) {
  HttpServerOptions options = testOptions();
  options.maxBufferedBytes = 160 << 10;
  options.reservedBufferedBytes = 0;  // the whole budget for anyone: its bound alone is tried here
  startEcho(options);
  std::string header = "GET / HTTP/1.1\r\nX-Big: " + std::string(50 << 10, 'a');
  LoopbackClient first(port_);
  LoopbackClient second(port_);
  ASSERT_TRUE(first.send(header));
  ASSERT_TRUE(second.send(header));
  ASSERT_TRUE(test::eventually([&] { return server_->bufferedBytes() >= 2 * (50u << 10); }));  // both held
  LoopbackClient third(port_);
  third.send(header);
  EXPECT_TRUE(third.closedWithin(5000));  // over the budget: closed, the others keep theirs
  EXPECT_FALSE(first.closedWithin(50));
  EXPECT_EQ(exchange(port_, "GET / HTTP/1.1\r\n\r\n"), ok("listing GET / []"));
  first.send("\r\n\r\n");
  std::string received;
  EXPECT_TRUE(first.readToClose(&received));
  EXPECT_EQ(received, ok("listing GET / []"));
}

// The budget shared by every connection counts what each holds, gives each client address a share
// of it, and keeps room for connections that hold an ordinary request: one address sending large
// request heads cannot take more than its share, a crowd of such addresses cannot take the room
// kept, and a newcomer with an ordinary request is served throughout.
THREADS_TEST_F(Server, EachClientGetsAShareOfTheBudgetAndOrdinaryRequestsKeepTheirRoom) {
  HttpServerOptions options = testOptions();
  options.maxBufferedBytes = 1 << 20;
  options.maxBufferedBytesPerClient = 256 << 10;
  options.reservedBufferedBytes = 256 << 10;
  startEcho(options);
  const std::string largeHead = "GET / HTTP/1.1\r\nX-Large: " + std::string(100 << 10, 'a');
  auto holdLargeHeads = [&](const char* from, int count) {
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    int refused = 0;
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<LoopbackClient>(port_, from));
      clients.back()->send(largeHead);
      if (clients.back()->closedWithin(200)) ++refused;
    }
    return std::make_pair(std::move(clients), refused);
  };
  // Eight heads of 100 KiB from one address: its share holds two at most.
  auto [first, refused] = holdLargeHeads("127.0.0.2", 8);
  EXPECT_GE(refused, 6);
  // More addresses do the same, until all but the room kept is taken...
  std::vector<std::vector<std::unique_ptr<LoopbackClient>>> crowd;
  for (const char* from : {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}) crowd.push_back(holdLargeHeads(from, 4).first);
  // ... and a newcomer with an ordinary request is served, as is one from the address that holds most.
  for (const char* from : {"127.0.0.7", "127.0.0.2"}) {
    LoopbackClient newcomer(port_, from);
    newcomer.send("GET / HTTP/1.1\r\nHost: pos\r\n\r\n");
    std::string received;
    EXPECT_TRUE(newcomer.readToClose(&received));
    EXPECT_EQ(received, ok("listing GET / []")) << from;
  }
}

// Memory that many connections held goes back to the system once they let go of it (the allocator
// would keep it for reuse otherwise), and only then.
THREADS_TEST_F(Server, MemoryHeldByABurstIsGivenBackOnceItIsOver) {
  std::atomic<int> released = 0;
  HttpServerOptions options = testOptions();
  options.releaseFreedMemory = [&released] { ++released; };
  options.releaseAfterHolding = 256 << 10;
  options.lingerTimeout = 400ms;  // the sweep looks every 100 ms
  startEcho(options);
  {
    std::vector<std::unique_ptr<LoopbackClient>> burst;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
      burst.push_back(std::make_unique<LoopbackClient>(port_, from));
      burst.back()->send("GET / HTTP/1.1\r\nX-Large: " + std::string(100 << 10, 'a'));
    }
    std::this_thread::sleep_for(300ms);  // held across sweeps
    EXPECT_EQ(released, 0);              // still held: nothing to give back yet
  }
  EXPECT_TRUE(test::eventually([&] { return released > 0; }));
  EXPECT_EQ(released, 1);
}

// Every connection taken, by a crowd of addresses: a newcomer from an address that holds fewer is
// given the room of the oldest connection still reading of the address that holds the most.
THREADS_TEST_F(Server, ACrowdHoldingEveryConnectionMakesRoomForANewcomer) {
  HttpServerOptions options = testOptions();
  options.maxConnections = 8;
  options.maxConnectionsPerClient = 8;
  startEcho(options);
  std::vector<std::unique_ptr<LoopbackClient>> held;
  for (const char* from : {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3",
                           "127.0.0.4"}) {
    held.push_back(std::make_unique<LoopbackClient>(port_, from));
    held.back()->send("GET / HTTP/1.1\r\n");  // and nothing more
  }
  EXPECT_TRUE(test::eventually([&] { return server_->openConnections() == 8; }));
  ASSERT_EQ(server_->openConnections(), 8u);
  // The crowd's own address gets no more.
  LoopbackClient more(port_, "127.0.0.2");
  more.send("GET / HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(more.closedWithin(5000));
  // A newcomer is served; the oldest of 127.0.0.2's connections gave it its room.
  LoopbackClient newcomer(port_, "127.0.0.9");
  newcomer.send("GET / HTTP/1.1\r\n\r\n");
  std::string received;
  EXPECT_TRUE(newcomer.readToClose(&received));
  EXPECT_EQ(received, ok("listing GET / []"));
  EXPECT_TRUE(held[0]->closedWithin(5000));
  EXPECT_FALSE(held[5]->closedWithin(50));
}

THREADS_TEST_F(Server, BlockingRequestsQueueBoundedAndPagesDoNotWaitBehindThem) {
  Gate gate;
  HttpServerOptions options = testOptions();
  options.workerThreads = 1;
  options.maxQueuedRequests = 2;
  // A SOAP call that only computes ("logo") is told apart from those that wait on the database.
  WebHandler blocking = gate.handler("db");
  start({.serviceListing = echo("listing"),
         .soapDispatch = [blocking](const WebRequest& request, WebResponse& response) {
           if (request.body() != "logo") return blocking(request, response);
           response.content = "logo";
           return true;
         },
         .soapMayBlock = [](const WebRequest& request) { return request.body() != "logo"; }},
        options);
  const char* call = "POST /soap HTTP/1.1\r\nContent-Length: 0\r\n\r\n";
  std::vector<std::unique_ptr<LoopbackClient>> calls;
  for (int i = 0; i < 3; ++i) {
    calls.push_back(std::make_unique<LoopbackClient>(port_));
    calls.back()->send(call);
    if (i == 0) {
      ASSERT_TRUE(gate.waitInside(1));
    }
  }
  ASSERT_TRUE(test::eventually([&] { return server_->queuedRequests() == 2; }));  // one in the handler, two waiting
  // The queue is full: the next call is answered 503, to be tried again later.
  std::string refused = exchange(port_, call);
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n")) << refused;
  EXPECT_NE(refused.find("\r\nRetry-After: 5\r\n"), std::string::npos) << refused;
  // Pages, and calls that only compute, do not wait for the workers: they are answered meanwhile.
  EXPECT_EQ(exchange(port_, "GET / HTTP/1.1\r\n\r\n"), ok("listing GET / []"));
  EXPECT_EQ(exchange(port_, "GET /wsdl HTTP/1.1\r\n\r\n").find("HTTP/1.1 200 OK"), 0u);
  EXPECT_TRUE(exchange(port_, "POST /soap HTTP/1.1\r\nContent-Length: 4\r\n\r\nlogo").ends_with("\r\n\r\nlogo"));
  gate.open();
  for (auto& client : calls) {
    std::string received;
    EXPECT_TRUE(client->readToClose(&received));
    EXPECT_TRUE(received.ends_with("\r\n\r\ndb")) << received;
  }
}

THREADS_TEST_F(Server, RequestThatWaitedTooLongForAWorkerIsAnsweredBusyAtItsDeadline) {
  Gate gate;
  std::atomic<int> served = 0;
  HttpServerOptions options = testOptions();
  options.workerThreads = 1;
  options.maxQueueWait = 200ms;
  WebHandler slow = gate.handler("db");
  start({.soapDispatch = [&](const WebRequest& request, WebResponse& response) {
           ++served;
           return slow(request, response);
         }},
        options);
  LoopbackClient first(port_);
  first.send("POST /soap HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
  ASSERT_TRUE(gate.waitInside(1));
  LoopbackClient waiting(port_);
  waiting.send("POST /soap HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
  // Answered at its deadline, while the only worker is still held up: not when a worker takes it.
  std::string received;
  EXPECT_TRUE(waiting.readToClose(&received));
  EXPECT_TRUE(received.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << received;
  gate.open();
  EXPECT_TRUE(first.readToClose(&received));
  EXPECT_TRUE(received.ends_with("db"));
  EXPECT_EQ(served, 1);  // the late one never reached its handler
}

// A handler held up past its route's bound (a database that keeps sending its answer a byte at a
// time): the route's late answer goes out in its place, a new worker takes the held-up one's place
// (up to the bound on held-up workers), and the held-up one's own answer is dropped when it comes.
THREADS_TEST_F(Server, AHandlerPastItsBoundIsAnsweredInItsPlaceAndItsWorkerReplaced) {
  Gate gate;
  HttpServerOptions options = testOptions();
  options.workerThreads = 1;
  options.maxHeldUpWorkers = 1;
  options.maxQueueWait = 600ms;
  options.lingerTimeout = 400ms;  // the sweep looks at the deadlines every 100 ms
  WebHandler stuck = gate.handler("db");
  std::atomic<int> quick = 0;
  start({.soapDispatch = [stuck, &quick](const WebRequest& request, WebResponse& response) {
           if (request.body() == "stuck") return stuck(request, response);
           ++quick;
           response.content = "quick";
           return true;
         },
         .soapAnswerWithin = 300ms,
         .soapAnswerLate = [](const WebRequest& request, WebResponse& response) {
           response.content = "late " + std::string(request.body());
           return true;
         }},
        options);
  auto call = [](const std::string& body) {
    return "POST /soap HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  EXPECT_TRUE(testing_support::exchange(port_, call("stuck")).ends_with("\r\n\r\nlate stuck"));
  ASSERT_TRUE(gate.waitInside(1));
  // The only worker is held up, and another serves in its place.
  EXPECT_TRUE(testing_support::exchange(port_, call("now")).ends_with("\r\n\r\nquick"));
  // That one is held up too, and the bound allows no further replacement: the next call waits for a
  // worker, and is answered in its handler's place at its bound, counted from its arrival (before
  // the queue's own bound), never to run.
  EXPECT_TRUE(testing_support::exchange(port_, call("stuck")).ends_with("\r\n\r\nlate stuck"));
  ASSERT_TRUE(gate.waitInside(2));
  auto queuedAt = std::chrono::steady_clock::now();
  std::string queued = testing_support::exchange(port_, call("now"));
  EXPECT_TRUE(queued.ends_with("\r\n\r\nlate now")) << queued;
  EXPECT_LT(std::chrono::steady_clock::now() - queuedAt, options.maxQueueWait);
  const int quickBefore = quick;
  gate.open();
  ASSERT_TRUE(gate.waitLeft(2));
  // The replaced worker ended; the other serves on.
  EXPECT_TRUE(testing_support::exchange(port_, call("after")).ends_with("\r\n\r\nquick"));
  EXPECT_EQ(quick, quickBefore + 1);  // "after" alone: the call answered from the queue never ran
  EXPECT_NO_THROW(server_->stop());
}

// A stop whose wait is over while a handler that its route answers in place of (a call held up by
// the database) still runs: the late answer goes out, the worker is let go, and the stop succeeds.
THREADS_TEST_F(Server, AStopAnswersAHandlerHeldUpPastItsWaitInItsPlace) {
  Gate gate;
  HttpServerOptions options = testOptions();
  options.stopWait = 300ms;
  start({.soapDispatch = gate.handler("db"),
         .soapAnswerWithin = 60s,
         .soapAnswerLate = [](const WebRequest&, WebResponse& response) {
           response.content = "late";
           return true;
         }},
        options);
  LoopbackClient client(port_);
  client.send("POST /soap HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
  ASSERT_TRUE(gate.waitInside(1));
  EXPECT_NO_THROW(server_->stop());
  std::string received;
  EXPECT_TRUE(client.readToClose(&received));
  EXPECT_TRUE(received.ends_with("\r\n\r\nlate")) << received;
  gate.open();
  ASSERT_TRUE(gate.waitLeft(1));
}

THREADS_TEST_F(Server, ClientsOutsideTheAllowedNetworksAreRefused) {
  HttpServerOptions options = testOptions();
  options.allowedClients = parseClientNetworks("10.0.0.0/8, 127.0.0.2").networks;
  startEcho(options);
  LoopbackClient outside(port_, "127.0.0.1");
  outside.send("GET / HTTP/1.1\r\n\r\n");
  std::string received;
  EXPECT_TRUE(outside.readToClose(&received));
  EXPECT_EQ(received, "");
  LoopbackClient inside(port_, "127.0.0.2");
  inside.send("GET / HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(inside.readToClose(&received));
  EXPECT_EQ(received, ok("listing GET / []"));
}

TEST(ClientNetworks, ParsesTheOperatorsList) {
  struct Case {
    const char* text;
    std::vector<Ipv4Network> networks;
    std::size_t rejected;
  };
  const Case cases[] = {
      {"", {}, 0},
      {"192.168.1.0/24", {{0xC0A80100, 0xFFFFFF00}}, 0},
      {" 10.0.0.5 , 192.168.1.77/24,", {{0x0A000005, 0xFFFFFFFF}, {0xC0A80100, 0xFFFFFF00}}, 0},
      {"0.0.0.0/0", {{0, 0}}, 0},
      {"1.2.3.4/32", {{0x01020304, 0xFFFFFFFF}}, 0},
      {"256.1.1.1, 1.2.3, 1.2.3.4.5, 1.2.3.4/33, 1.2.3.4/, a.b.c.d, ::1, 1.2.3.-4", {}, 8},
      {"10.0.0.0/8,bad", {{0x0A000000, 0xFF000000}}, 1},
  };
  for (const auto& c : cases) {
    ClientNetworks parsed = parseClientNetworks(c.text);
    EXPECT_EQ(parsed.networks, c.networks) << c.text;
    EXPECT_EQ(parsed.rejected.size(), c.rejected) << c.text;
  }
  auto networks = parseClientNetworks("192.168.1.0/24").networks;
  EXPECT_TRUE(networksAllow(networks, 0xC0A801FE));
  EXPECT_FALSE(networksAllow(networks, 0xC0A80201));
  EXPECT_FALSE(networksAllow({}, 0x7F000001));
}

TEST(ServerDeathTest, StuckHandlerDoesNotKeepTheProcessFromEnding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto entered = std::make_shared<std::promise<void>>();
        auto never = std::make_shared<std::promise<void>>();
        HttpServerOptions options = testOptions();
        options.stopWait = 100ms;
        {
          HttpServer server(options);
          server.setWebModuleKind(TVantelWebModule::kind(
              {.soapDispatch = [entered, never](const WebRequest&, WebResponse&) {
                entered->set_value();
                never->get_future().wait();  // a database call that never returns
                return true;
              }}));
          server.start(0);
          LoopbackClient client(server.boundPort());
          client.send("POST /soap HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
          entered->get_future().wait();
        }  // the server goes with its handler still inside
        std::exit(7);
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace vantel::http
