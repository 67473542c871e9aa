// The shell of the real executable on a machine without a desktop: single instance, default
// port, the operator's commands through vantelctl, a port in use, SIGTERM during a request, control
// clients that are slow, silent or send too much, ports no server can listen on, and the runtime
// folder when there is no runtime directory.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "app/control_protocol.h"
#include "tests/e2e/running_server.h"
#include "tests/support/eventually.h"
#include "tests/web/http/loopback_client.h"
#include "tests/support/threads_test.h"

namespace vantel::test {
namespace {

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A control client of the test's own on the server's control socket, sending whatever it is told.
class RawControlClient {
 public:
  // A non-blocking connect does not wait when the server's queue is full (connected() is then false).
  explicit RawControlClient(const std::filesystem::path& socketPath, bool nonBlocking = false) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawControlClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawControlClient(const RawControlClient&) = delete;
  RawControlClient& operator=(const RawControlClient&) = delete;

  bool connected() const { return connected_; }
  // False when the server has hung up.
  bool send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // All that the server sends until it hangs up; nothing when it has not hung up within the time.
  std::optional<std::string> replyWithin(int milliseconds) {
    std::string reply;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[512];
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        reply.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno == ECONNRESET) {
        return reply;
      }
    }
    return std::nullopt;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// A client that connects, then sends one byte every 100 ms and never a line end, until it is
// destroyed or the server hangs up on it.
class TricklingClient {
 public:
  explicit TricklingClient(const std::filesystem::path& socketPath) : client_(socketPath) {
    if (!client_.connected()) return;
    sender_ = std::thread([this] {
      for (int i = 0; i < 1000 && !done_; ++i) {
        if (!client_.send("e")) {
          hungUp_ = true;
          return;
        }
        ++sent_;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~TricklingClient() {
    done_ = true;
    if (sender_.joinable()) sender_.join();
  }
  bool connected() const { return client_.connected(); }
  int sent() const { return sent_; }
  bool hungUpWithin(int milliseconds) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!hungUp_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return hungUp_;
  }

 private:
  RawControlClient client_;
  std::atomic<bool> done_{false};
  std::atomic<bool> hungUp_{false};
  std::atomic<int> sent_{0};
  std::thread sender_;
};

TEST(Shell, SecondCopyEndsAtOnceWhileTheFirstServes) {
  RunningServer server;
  ASSERT_TRUE(server.start()) << server.output();
  EXPECT_EQ(server.runSecondCopy(5000), 0);
  EXPECT_EQ(readFile(server.folder() / "second.log"), "");  // it shows nothing
  EXPECT_EQ(server.request("GET / HTTP/1.1\r\n\r\n").status, 200);
  EXPECT_EQ(server.stop(), 0);
}

TEST(Shell, MissingSettingsFileMeansPort2001AndStaysMissing) {
  RunningServer server(false);
  ASSERT_TRUE(server.start()) << server.output();
  ASSERT_TRUE(server.waitForOutput("na porta 2001.\n"));
  EXPECT_EQ(server.output(), "tooltip: Vantel - Servidor Mobile\n"
                             "tooltip: Vantel - Servidor Mobile (Porta: 2001)\n"
                             "info: O servidor Vantel Mobile está agora em execução na porta 2001.\n");
  EXPECT_EQ(server.stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(server.folder() / "VantelWebService.ini"));
}

THREADS_TEST(Shell, CommandsThroughTheControlProgram) {
  RunningServer server;
  ASSERT_TRUE(server.start()) << server.output();
  std::uint16_t newPort = freeLoopbackPort();

  auto [code, out] = server.ctl({"porta", std::to_string(newPort)});
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out, "tooltip: Vantel - Servidor Mobile (Porta: " + std::to_string(newPort) + ")\n"
                 "info: O servidor Vantel Mobile está agora em execução na porta " + std::to_string(newPort) + ".\n");
  EXPECT_EQ(readFile(server.folder() / "VantelWebService.ini"), "[GERAL]\r\nPORTA=" + std::to_string(newPort) + "\r\n");
  server.setPort(newPort);
  EXPECT_EQ(server.request("GET / HTTP/1.1\r\n\r\n").status, 200);

  std::tie(code, out) = server.ctl({"parar"});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "tooltip: Vantel - Servidor Mobile (Parado)\ninfo: O servidor Vantel Mobile está agora parado.\n");
  EXPECT_EQ(server.request("GET / HTTP/1.1\r\n\r\n").status, 0);  // nothing listens
  std::tie(code, out) = server.ctl({"parar"});
  EXPECT_EQ(code, 1);  // not available while stopped
  std::tie(code, out) = server.ctl({"iniciar"});
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(server.request("GET / HTTP/1.1\r\n\r\n").status, 200);
  std::tie(code, out) = server.ctl({"porta", "abc"});
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, "error box: Erro: Porta Inválida!\n");
  std::tie(code, out) = server.ctl({"estado"});
  EXPECT_EQ(out, "tooltip: Vantel - Servidor Mobile (Porta: " + std::to_string(newPort) + ")\n");

  std::tie(code, out) = server.ctl({"sair"});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(server.stop(), 0);  // already ending: exit code 0
}

// No server runs: in a session's runtime directory, and where a system service's runtime directory
// went with the service.
TEST(Shell, TheControlProgramSaysWhenNoServerRuns) {
  RunningServer server;
  for (bool runtimeDirectoryGone : {false, true}) {
    if (runtimeDirectoryGone) server.setEnvironment("XDG_RUNTIME_DIR", (server.folder() / "gone").string());
    EXPECT_EQ(server.ctl({"estado"}).first, 3);
    EXPECT_EQ(readFile(server.folder() / "ctl.err"), "vantelctl: the server is not running\n") << runtimeDirectoryGone;
  }
  EXPECT_FALSE(std::filesystem::exists(server.folder() / "gone"));
  EXPECT_FALSE(std::filesystem::exists(server.folder() / "runtime" / "vantel-web-service"));
}

// A server that takes the command and never answers (stuck, say): the control program gives up
// after its wait instead of waiting with it.
THREADS_TEST(Shell, TheControlProgramGivesUpOnAServerThatNeverAnswers) {
  RunningServer server;
  std::filesystem::create_directories(server.controlSocket().parent_path());
  std::filesystem::permissions(server.controlSocket().parent_path(), std::filesystem::perms::owner_all);
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, server.controlSocket().c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);  // connections wait in the queue, never taken in
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(server.ctl({"estado"}).first, 3);
  EXPECT_LT(std::chrono::steady_clock::now() - started, control::kAnswerWait + std::chrono::seconds(10));
  EXPECT_EQ(readFile(server.folder() / "ctl.err"), "vantelctl: the server did not answer within 20 s\n");
  ::close(listener);
}

TEST(Shell, PortInUseGivesTheFailedStartAndTheProcessStaysUp) {
  http::testing_support::PortBlocker blocker;
  RunningServer server;
  test::writeFile(server.folder() / "VantelWebService.ini", "[GERAL]\r\nPORTA=" + std::to_string(blocker.port()) + "\r\n");
  std::string p = std::to_string(blocker.port());
  ASSERT_TRUE(server.startAndWaitFor("error: O servidor Vantel Mobile não pode ser iniciado! Verifique se a porta " + p +
                                     " está em uso noutra aplicação."))
      << server.output();
  auto [code, out] = server.ctl({"estado"});
  EXPECT_EQ(out, "tooltip: Vantel - Servidor Mobile (Parado)\n");
  std::tie(code, out) = server.ctl({"iniciar"});
  EXPECT_EQ(code, 2);  // still taken
  EXPECT_EQ(server.stop(), 0);
}

THREADS_TEST(Shell, ControlClientsThatNeverFinishHoldNeitherOtherCommandsNorTheStop) {
  RunningServer server;
  ASSERT_TRUE(server.start()) << server.output();
  std::string running = "tooltip: Vantel - Servidor Mobile (Porta: " + std::to_string(server.port()) + ")\n";
  {
    TricklingClient slow(server.controlSocket());
    ASSERT_TRUE(slow.connected());
    // Behind it, more silent clients than the shell serves at once.
    std::vector<std::unique_ptr<RawControlClient>> crowd;
    for (int i = 0; i < 3 * control::kMaxClients; ++i) {
      crowd.push_back(std::make_unique<RawControlClient>(server.controlSocket(), true));
    }
    auto [code, out] = server.ctl({"estado"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, running);
    EXPECT_TRUE(slow.hungUpWithin(30000));  // cut off at its deadline, though it kept sending
  }
  // SIGTERM while a client is in the middle of its line: the program ends at once, cleanly.
  TricklingClient slow(server.controlSocket());
  ASSERT_TRUE(slow.connected());
  ASSERT_TRUE(eventually([&] { return slow.sent() >= 3; }));  // a few bytes on their way
  EXPECT_EQ(server.stop(), 0);
}

TEST(Shell, OverlongCommandLineIsRefusedWhole) {
  RunningServer server;
  ASSERT_TRUE(server.start()) << server.output();
  std::string settings = readFile(server.folder() / "VantelWebService.ini");
  // A valid command whose line runs past the limit: none of it may run.
  RawControlClient client(server.controlSocket());
  ASSERT_TRUE(client.connected());
  std::string line = "porta " + std::to_string(freeLoopbackPort());
  line += std::string(2 * control::kMaxCommandLine, ' ') + "\n";
  ASSERT_TRUE(client.send(line));
  EXPECT_EQ(client.replyWithin(30000), std::optional<std::string>("recusado: comando demasiado longo\n"));
  EXPECT_EQ(readFile(server.folder() / "VantelWebService.ini"), settings);
  EXPECT_EQ(server.request("GET / HTTP/1.1\r\n\r\n").status, 200);  // still on its port
  EXPECT_EQ(server.stop(), 0);
}

TEST(Shell, PortsNoServerCanListenOnAreRefusedAndTheServerKeepsRunning) {
  RunningServer server;
  ASSERT_TRUE(server.start()) << server.output();
  std::string settings = readFile(server.folder() / "VantelWebService.ini");
  for (std::string typed : {"70000", "0", "65536", "-5"}) {
    auto [code, out] = server.ctl({"porta", typed});
    EXPECT_EQ(code, 1) << typed;
    EXPECT_EQ(out, "error box: Erro: Porta Inválida!\n") << typed;
    EXPECT_EQ(readFile(server.folder() / "VantelWebService.ini"), settings) << typed;
    EXPECT_EQ(server.request("GET / HTTP/1.1\r\n\r\n").status, 200) << typed;
  }
  auto [code, out] = server.ctl({"estado"});
  EXPECT_EQ(out, "tooltip: Vantel - Servidor Mobile (Porta: " + std::to_string(server.port()) + ")\n");
  EXPECT_EQ(server.stop(), 0);
}

TEST(Shell, WithoutARuntimeDirectoryTheFolderIsInTheUsersHome) {
  RunningServer server;
  server.withoutRuntimeDirectory();
  // What another local user could have made first at a per-user name in the shared temporary folder.
  auto squatted = server.folder() / "tmp" / ("vantel-web-service-" + std::to_string(::getuid()));
  std::filesystem::create_directory(squatted);
  std::filesystem::permissions(squatted, std::filesystem::perms::all);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(squatted.c_str(), 65534, 65534), 0);
  }
  ASSERT_TRUE(server.start()) << server.output();
  EXPECT_TRUE(std::filesystem::is_socket(server.controlSocket()));
  auto [code, out] = server.ctl({"estado"});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "tooltip: Vantel - Servidor Mobile (Porta: " + std::to_string(server.port()) + ")\n");
  EXPECT_EQ(server.runSecondCopy(5000), 0);  // one copy per user there too
  EXPECT_EQ(server.stop(), 0);
}

THREADS_TEST(Shell, TerminationDuringARequestEndsCleanly) {
  RunningServer server;
  ASSERT_TRUE(server.start()) << server.output();
  http::testing_support::LoopbackClient client(server.port());
  client.send("POST /soap/IVantelWebService HTTP/1.1\r\nContent-Length: 100\r\n\r\n<half");  // stays open
  EXPECT_EQ(server.stop(), 0);
  EXPECT_TRUE(client.closedWithin(2000));
}

std::string answerFrom(std::uint16_t port, const char* source) {
  http::testing_support::LoopbackClient client(port, source);
  client.send("GET / HTTP/1.1\r\n\r\n");
  std::string received;
  client.readToClose(&received);
  return received.substr(0, received.find("\r\n"));
}

THREADS_TEST(Shell, AllowedClientNetworksAreReadAtEveryStart) {
  RunningServer server;
  std::string port = std::to_string(server.port());
  test::writeFile(server.folder() / "VantelWebService.ini", "[GERAL]\r\nPORTA=" + port + "\r\nCLIENTES=127.0.0.2, 10.0.0.0/8\r\n");
  ASSERT_TRUE(server.start()) << server.output();
  EXPECT_EQ(answerFrom(server.port(), "127.0.0.1"), "");  // closed without a byte
  EXPECT_EQ(answerFrom(server.port(), "127.0.0.2"), "HTTP/1.1 200 OK");
  // Without the key, after a restart, everyone is served again.
  test::writeFile(server.folder() / "VantelWebService.ini", "[GERAL]\r\nPORTA=" + port + "\r\n");
  EXPECT_EQ(server.ctl({"parar"}).first, 0);
  EXPECT_EQ(server.ctl({"iniciar"}).first, 0);
  EXPECT_EQ(answerFrom(server.port(), "127.0.0.1"), "HTTP/1.1 200 OK");
  // A list that cannot be read whole: the server does not start on it, and says why. A byte-order
  // mark (Notepad) changes nothing.
  test::writeFile(server.folder() / "VantelWebService.ini",
                  "\xEF\xBB\xBF[GERAL]\r\nPORTA=" + port + "\r\nCLIENTES=127.0.0.2, 10.0.0.0/33\r\n");
  EXPECT_EQ(server.ctl({"parar"}).first, 0);
  auto [code, shown] = server.ctl({"iniciar"});
  EXPECT_EQ(code, 2);
  EXPECT_EQ(shown,
            "tooltip: Vantel - Servidor Mobile (Parado)\nerror: O servidor Vantel Mobile não pode ser iniciado! O valor de "
            "CLIENTES em VantelWebService.ini tem entradas que não são redes nem endereços: \"10.0.0.0/33\".\n");
  EXPECT_ANY_THROW(answerFrom(server.port(), "127.0.0.1"));  // nothing listens: no connection
  EXPECT_EQ(server.stop(), 0);
  // The log says so too, with the entries that could not be read.
  EXPECT_NE(server.errors().find(" error server.start_failed port=" + port +
                                 " reason=\"O servidor Vantel Mobile não pode ser iniciado! O valor de CLIENTES em "
                                 "VantelWebService.ini tem entradas que não são redes nem endereços: \\\"10.0.0.0/33\\\".\""),
            std::string::npos)
      << server.errors();
}

const std::string kAcceptBill =
    "<AcceptBill><Empregado>1</Empregado><Mesa>7</Mesa><Lugar>2</Lugar><TipoPagamento>1</TipoPagamento><VD>0</VD>"
    "<Nome>Ana</Nome><Contribuinte>123</Contribuinte></AcceptBill>";
const std::string kAcceptBillAction = "\"urn:VantelWebServiceIntf-IVantelWebService#AcceptBill\"";

THREADS_TEST(Shell, StopLetsACallWaitingForTheDatabaseDeliverItsAnswer) {
  RunningServer server;
  server.addSmallRestaurant();
  ASSERT_TRUE(server.start()) << server.output();
  server.db().exec("BEGIN IMMEDIATE");  // another program holds the write lock
  auto call = std::async(std::launch::async, [&] { return server.soap("/soap/IVantelWebService", kAcceptBillAction, kAcceptBill); });
  ASSERT_TRUE(eventually([&] { return server.ctl({"info"}).second.find("Chamadas na base de dados agora: 1\n") != std::string::npos; }));
  auto stop = std::async(std::launch::async, [&] { return server.ctl({"parar"}); });
  // A stop closes the listener first, then waits for the call.
  ASSERT_TRUE(eventually([&] { return !server.listens(); }));
  server.db().exec("COMMIT");  // the lock goes while the stop waits
  // The call delivers the answer the database gave it, whichever it was, and the database agrees
  // with it: committed and told so, or not done and told so.
  HttpAnswer answer = call.get();
  EXPECT_EQ(answer.status, 200) << answer.head;
  bool accepted = answer.body.find("<return xsi:type=\"xsd:string\"></return>") != std::string::npos;
  bool refused = answer.body.find("Erro ao comunicar com a base de dados!") != std::string::npos;
  EXPECT_TRUE(accepted || refused) << answer.body;
  EXPECT_EQ(server.db().scalar("SELECT COUNT(*) FROM preconfirmacao WHERE mesa = 7 AND lugar = 2"), accepted ? "1" : "0");
  auto [code, out] = stop.get();
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out, "tooltip: Vantel - Servidor Mobile (Parado)\ninfo: O servidor Vantel Mobile está agora parado.\n");
  EXPECT_EQ(server.stop(), 0);
}

THREADS_TEST(Shell, ExitWithAHandlerStuckPastTheStopWaitEndsCleanly) {
  RunningServer server;
  server.addSmallRestaurant();
  // A logo that never finishes opening (a pipe nobody writes to) holds its handler.
  const auto logo = server.folder() / "logotipo.jpg";
  std::filesystem::remove(logo);
  ASSERT_EQ(::mkfifo(logo.c_str(), 0600), 0);
  ASSERT_TRUE(server.start()) << server.output();
  auto call = std::async(std::launch::async, [&] {
    return server.soap("/soap/IVantelWebService", "\"urn:VantelWebServiceIntf-IVantelWebService#GetLogo\"", "<GetLogo/>");
  });
  ASSERT_TRUE(eventually([&] { return server.waitsToOpenAPipe(); }));  // the handler is stuck
  auto exited = std::async(std::launch::async, [&] { return server.stop(); });
  // The stop gives up after its wait; the handler is let go right then, while the process ends.
  bool gaveUp = false;
  for (int i = 0; i < 20000 && !gaveUp; ++i) {
    gaveUp = server.output().find("Terminate Thread Timeout.") != std::string::npos;
    if (!gaveUp) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  EXPECT_TRUE(gaveUp) << server.output();
  // The bytes that let the handler go, unless the program has ended already: then the pipe has no
  // reader left, and the write fails (EPIPE) or nothing can open it for writing (ENXIO).
  int writer = ::open(logo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) {
    ssize_t written = ::write(writer, "\xff\xd8\xff", 3);
    EXPECT_TRUE(written == 3 || errno == EPIPE) << std::strerror(errno);
    ::close(writer);
  } else {
    EXPECT_EQ(errno, ENXIO) << std::strerror(errno);
  }
  EXPECT_EQ(exited.get(), 0);
  EXPECT_EQ(readFile(server.folder() / "stdout.err").find("Sanitizer"), std::string::npos)
      << readFile(server.folder() / "stdout.err");
  call.get();
}

}  // namespace
}  // namespace vantel::test
