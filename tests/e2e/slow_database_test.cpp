// The real executable against a SQL Server that answers a byte at a time (each wait of the driver
// for the next byte is short, so none of its time-outs fires): the program still starts and obeys
// the operator, every call is answered within its bound, and more calls than there are workers are
// answered all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "database/database_timeouts.h"
#include "tests/e2e/running_server.h"
#include "tests/support/loopback.h"
#include "tests/support/threads_test.h"

namespace vantel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kPath = "/soap/IVantelWebService";
const std::string kAction = "\"urn:VantelWebServiceIntf-IVantelWebService#Call\"";
constexpr const char* kDatabaseFailure = "Erro ao comunicar com a base de dados!";
// The bound of a call, with a second for the sweep that answers it and a busy machine.
constexpr auto kAnswered = kCallAnswerBound + 1500ms;
// Workers for the database calls on this machine (two per processor, at least four).
int databaseWorkers() { return static_cast<int>(std::clamp(2u * std::thread::hardware_concurrency(), 4u, 16u)); }

THREADS_TEST(SlowDatabase, AServerThatAnswersAByteAtATimeNeverHoldsACallPastItsBound) {
  // A reply packet's header announcing 4 KiB, then the bytes of it: about an hour at this pace.
  SilentListener sqlServer(std::string("\x04\x01\x10\x00\x00\x00\x01\x00", 8) + std::string(4088, '\0'), 800ms);
  RunningServer server;
  writeFile(server.folder() / "Vantel.UDL",
            dataLinkBytes("Provider=SQLOLEDB.1;Data Source=127.0.0.1," + std::to_string(sqlServer.port()) +
                          ";Initial Catalog=RESTAURANTE;User ID=vantel;Password=secret"));
  writeFile(server.folder() / "logotipo.png", std::string("\x89PNG\x00\xFF", 6));

  // The start-up check of the database waits on it; the server starts all the same, says so, and
  // obeys the operator.
  ASSERT_TRUE(server.start()) << server.output() << server.errors();
  EXPECT_TRUE(server.waitForOutput("A base de dados ainda não respondeu à verificação inicial")) << server.output();
  auto [code, state] = server.ctl({"estado"});
  EXPECT_EQ(code, 0);
  EXPECT_NE(state.find("(Porta: " + std::to_string(server.port()) + ")"), std::string::npos) << state;

  // Two waves of as many calls as there are workers: the first holds every worker in the driver,
  // the second is served by the workers that took their places. The logo, which needs no database,
  // is answered at once meanwhile.
  for (int wave = 0; wave < 2; ++wave) {
    auto started = Clock::now();
    auto calls = std::async(std::launch::async, [&] {
      return server.soapTogether(kPath, kAction, databaseWorkers(), 1, [](int, int) { return "<GetTables/>"; });
    });
    while (calls.wait_for(500ms) != std::future_status::ready) {
      auto asked = Clock::now();
      std::string logo = server.soap(kPath, kAction, "<GetLogo/>").body;
      EXPECT_NE(logo.find("GetLogoResponse"), std::string::npos) << logo;
      EXPECT_LT(Clock::now() - asked, 1s) << "GetLogo, wave " << wave;
    }
    for (const std::string& answer : calls.get()) EXPECT_NE(answer.find(kDatabaseFailure), std::string::npos) << answer;
    auto took = Clock::now() - started;
    EXPECT_LT(took, kAnswered) << "wave " << wave;
    std::cout << "     a byte every 0.8 s: " << databaseWorkers() << " calls answered in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms" << std::endl;
  }
  auto stopping = Clock::now();
  EXPECT_EQ(server.stop(), 0);
  EXPECT_LT(Clock::now() - stopping, 10s);
}

}  // namespace
}  // namespace vantel::test
