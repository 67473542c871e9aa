// Every database operation against an SQLite database that another connection keeps locked: each
// gives up within a bounded wait with its database-failure answer, and answers normally again once
// the lock is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

#include "database/regional_settings.h"
#include "database/schema_check.h"
#include "service/VantelSOAPDataModule.h"
#include "service/messages.h"
#include "tests/support/test_folder.h"
#include "tests/support/threads_test.h"

namespace vantel {
namespace {

using namespace std::chrono_literals;

// Far beyond the time-out of a database call, far below the driver's own default busy wait: a call
// still waiting after this long would have waited for the lock itself.
constexpr auto kGenerousWait = 25s;

struct Operation {
  const char* name;
  // Runs the operation and describes its answer in a few words ("Msg | result").
  std::function<std::string(TVantelSOAPDataModule&)> call;
  std::string whenLocked;
  std::string whenFree;
};

std::string answer(const std::string& msg, const std::string& result) { return msg + " | " + result; }

std::vector<Operation> operations() {
  const std::string failure = kMsgDatabaseFailure;
  return {
      {"GetEmployeeList",
       [](TVantelSOAPDataModule& s) {
         std::string msg;
         auto list = s.GetEmployeeList(msg);
         return answer(msg, list.empty() ? "" : list[0].sName);
       },
       answer(failure, ""), answer("", "Ana")},
      {"GetTables",
       [](TVantelSOAPDataModule& s) {
         std::string msg;
         auto list = s.GetTables(msg);
         return answer(msg, list.empty() ? "" : list[0].sName);
       },
       answer(failure, ""), answer("", "Mesa 7 (Lugar 2)")},
      {"GetConsumo",
       [](TVantelSOAPDataModule& s) {
         std::string msg;
         auto list = s.GetConsumo(7, 2, msg);
         return answer(msg, list.empty() ? "" : list[0].sName);
       },
       answer(failure, ""), answer("", "Café")},
      {"GetTotal",
       [](TVantelSOAPDataModule& s) {
         std::string msg;
         std::string total = s.GetTotal(7, 2, msg);
         return answer(msg, total);
       },
       answer(failure, ""), answer("", "1.50")},
      {"AcceptBill", [](TVantelSOAPDataModule& s) { return answer("", s.AcceptBill(1, 7, 2, 1, 0, "Rui", "123")); },
       answer("", failure), answer("", "")},
      {"GetCustomerName", [](TVantelSOAPDataModule& s) { return answer("", s.GetCustomerName("123")); },
       answer("", ""), answer("", "Cliente")},
  };
}

class LockedDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = hostRegionalSettings();
    replaceHostRegionalSettings(RegionalSettings{});  // amounts as "1.50"
    folder.db().exec(
        "INSERT INTO empregados VALUES (1, 'Ana', 'a', 0, 0);"
        "INSERT INTO consumo(mesa, lugar, idobs, codigo, descricao, qtd, valor) VALUES (7, 2, 0, 10, 'Café', 1, 1.5);"
        "INSERT INTO clientes VALUES ('Cliente', '123');");
    checkPreconfirmacaoSchema();
  }
  void TearDown() override { replaceHostRegionalSettings(saved_); }

  test::ServiceFolder folder;
  RegionalSettings saved_;
};

THREADS_TEST_F(LockedDatabase, EveryOperationGivesUpWithItsFailureAnswerAndRecovers) {
  const auto ops = operations();
  // Once with the lock free first, so that pooled connections exist and are reused under the lock.
  for (const auto& op : ops) {
    TVantelSOAPDataModule service;
    EXPECT_EQ(op.call(service), op.whenFree) << op.name;
  }

  // Another connection holds the database in an open write transaction that shuts readers out.
  folder.db().exec("BEGIN EXCLUSIVE; INSERT INTO clientes VALUES ('Outro', '999');");
  std::vector<std::future<std::string>> answers;
  for (const auto& op : ops) {
    answers.push_back(std::async(std::launch::async, [&op] {
      TVantelSOAPDataModule service;
      return op.call(service);
    }));
  }
  const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
  std::vector<bool> answeredUnderLock;
  for (auto& a : answers) answeredUnderLock.push_back(a.wait_until(deadline) == std::future_status::ready);
  folder.db().exec("COMMIT");  // a call still waiting ends now instead of after the driver's own wait
  for (size_t i = 0; i < ops.size(); ++i) {
    std::string got = answers[i].get();
    EXPECT_TRUE(answeredUnderLock[i]) << ops[i].name << " waited for the lock";
    EXPECT_EQ(got, ops[i].whenLocked) << ops[i].name;
  }

  // The lock is gone: every operation answers normally again.
  for (const auto& op : ops) {
    TVantelSOAPDataModule service;
    EXPECT_EQ(op.call(service), op.whenFree) << op.name;
  }
}

// A lock that another program lets go of after a moment, longer than SQLite's own wait: the call
// waits it out, up to its own deadline, whichever step it is at (a read shut out, a write kept
// waiting), and answers from the database.
THREADS_TEST_F(LockedDatabase, ALockLetGoWithinTheCallsDeadlineIsWaitedOut) {
  struct Case {
    const char* lock;
    const char* operation;
  } cases[] = {{"BEGIN IMMEDIATE", "AcceptBill"}, {"BEGIN EXCLUSIVE", "AcceptBill"}, {"BEGIN EXCLUSIVE", "GetTotal"}};
  const auto ops = operations();
  for (const Case& c : cases) {
    const Operation& op = *std::find_if(ops.begin(), ops.end(), [&](const Operation& o) { return o.name == std::string(c.operation); });
    folder.db().exec(c.lock);
    auto answered = std::async(std::launch::async, [&op] {
      TVantelSOAPDataModule service;
      return op.call(service);
    });
    // Held for a second and a half: past SQLite's wait (a quarter of the call's time-out).
    bool early = answered.wait_for(1500ms) == std::future_status::ready;
    folder.db().exec("COMMIT");
    EXPECT_FALSE(early) << c.lock << " " << c.operation;
    EXPECT_EQ(answered.get(), op.whenFree) << c.lock << " " << c.operation;
  }
  EXPECT_EQ(folder.db().scalar("SELECT COUNT(*) FROM preconfirmacao WHERE mesa = 7 AND lugar = 2"), "1");
}

}  // namespace
}  // namespace vantel
