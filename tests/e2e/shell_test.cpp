// The shell of the real executable on a machine without a desktop: single instance, default
// port, the operator's commands through vantelctl, a port in use, and SIGTERM during a request.
#include <gtest/gtest.h>
#include <signal.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <fstream>
#include <thread>

#include "tests/e2e/running_server.h"
#include "tests/web/http/loopback_client.h"

namespace vantel::test {
namespace {

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

TEST(Shell, CommandsThroughTheControlProgram) {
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

TEST(Shell, TerminationDuringARequestEndsCleanly) {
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

TEST(Shell, AllowedClientNetworksAreReadAtEveryStart) {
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
  EXPECT_EQ(server.stop(), 0);
}

const std::string kAcceptBill =
    "<AcceptBill><Empregado>1</Empregado><Mesa>7</Mesa><Lugar>2</Lugar><TipoPagamento>1</TipoPagamento><VD>0</VD>"
    "<Nome>Ana</Nome><Contribuinte>123</Contribuinte></AcceptBill>";
const std::string kAcceptBillAction = "\"urn:VantelWebServiceIntf-IVantelWebService#AcceptBill\"";

TEST(Shell, StopLetsACallWaitingForTheDatabaseDeliverItsAnswer) {
  RunningServer server;
  server.addSmallRestaurant();
  ASSERT_TRUE(server.start()) << server.output();
  server.db().exec("BEGIN IMMEDIATE");  // another program holds the write lock
  auto call = std::async(std::launch::async, [&] { return server.soap("/soap/IVantelWebService", kAcceptBillAction, kAcceptBill); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto stop = std::async(std::launch::async, [&] { return server.ctl({"parar"}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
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

TEST(Shell, ExitWithAHandlerStuckPastTheStopWaitEndsCleanly) {
  RunningServer server;
  server.addSmallRestaurant();
  // A logo that never finishes opening (a pipe nobody writes to) holds its handler.
  std::filesystem::remove(server.folder() / "logotipo.jpg");
  ASSERT_EQ(::mkfifo((server.folder() / "logotipo.jpg").c_str(), 0600), 0);
  ASSERT_TRUE(server.start()) << server.output();
  auto call = std::async(std::launch::async, [&] {
    return server.soap("/soap/IVantelWebService", "\"urn:VantelWebServiceIntf-IVantelWebService#GetLogo\"", "<GetLogo/>");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto exited = std::async(std::launch::async, [&] { return server.stop(); });
  // The stop gives up after its wait; the handler is let go right then, while the process ends.
  bool gaveUp = false;
  for (int i = 0; i < 20000 && !gaveUp; ++i) {
    gaveUp = server.output().find("Terminate Thread Timeout.") != std::string::npos;
    if (!gaveUp) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  EXPECT_TRUE(gaveUp) << server.output();
  int writer = ::open((server.folder() / "logotipo.jpg").c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) {
    EXPECT_EQ(::write(writer, "\xff\xd8\xff", 3), 3);
    ::close(writer);
  }
  EXPECT_EQ(exited.get(), 0);
  EXPECT_EQ(readFile(server.folder() / "stdout.err").find("Sanitizer"), std::string::npos)
      << readFile(server.folder() / "stdout.err");
  call.get();
}

}  // namespace
}  // namespace vantel::test
