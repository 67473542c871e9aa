// The shell of the real executable on a machine without a desktop: single instance, default
// port, the operator's commands through vantelctl, a port in use, and SIGTERM during a request.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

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

}  // namespace
}  // namespace vantel::test
