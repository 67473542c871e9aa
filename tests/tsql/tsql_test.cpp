// The server against a T-SQL engine through FreeTDS, as restaurants run it on Linux: every
// operation's answer from SQL Server's tables, the start-up schema check, and the faults a busy
// point-of-sale server brings (a stall, a restart, waiters pre-confirming one seat together).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/running_server.h"
#include "tests/support/eventually.h"
#include "tests/tsql/tsql_engine.h"

namespace vantel::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kAction = "\"urn:VantelWebServiceIntf-IVantelWebService#Call\"";
constexpr const char* kPath = "/soap/IVantelWebService";
constexpr const char* kDatabaseFailure = "Erro ao comunicar com a base de dados!";

std::string acceptBill(int table, int seat, const std::string& name) {
  return "<AcceptBill><Empregado>1</Empregado><Mesa>" + std::to_string(table) + "</Mesa><Lugar>" +
         std::to_string(seat) + "</Lugar><TipoPagamento>2</TipoPagamento><VD>0</VD><Nome>" + name +
         "</Nome><Contribuinte>123456789</Contribuinte></AcceptBill>";
}
const std::string kGetTotal = "<GetTotal><Mesa>7</Mesa><Lugar>2</Lugar></GetTotal>";

// The point-of-sale's tables as a restaurant's SQL Server has them, with a small restaurant; no
// preconfirmacao (the server's schema check makes it).
void layOutRestaurant(TsqlDatabase& db) {
  db.exec(
      "IF OBJECT_ID('preconfirmacao') IS NOT NULL DROP TABLE preconfirmacao;"
      "IF OBJECT_ID('consumo') IS NOT NULL DROP TABLE consumo;"
      "IF OBJECT_ID('empregados') IS NOT NULL DROP TABLE empregados;"
      "IF OBJECT_ID('clientes') IS NOT NULL DROP TABLE clientes;"
      "CREATE TABLE consumo(mesa int, lugar int, idobs numeric(10,0), codigo int, descricao nvarchar(100), "
      "qtd numeric(10,2), valor money);"
      "CREATE TABLE empregados(codigo int, nome nvarchar(50), password nvarchar(20), bloqueado numeric(1,0), "
      "frontoffice numeric(1,0));"
      "CREATE TABLE clientes(nome nvarchar(100), contribuinte nvarchar(20));"
      "INSERT INTO empregados VALUES (1, N'Zé Gonçalves', N'p&ss<1>', 0, 0), (2, N'Ana', NULL, 0, NULL), "
      "(3, N'Bloqueado', N'x', 1, 0);"
      "INSERT INTO consumo VALUES (7, 2, 0, 10, N'Café & <Bolo>', 2, 3.5), (7, 2, 0, 12, N'@nota', 1, 0), "
      "(7, 0, 0, 11, N'Água', 1, 1), (1001, 1, 0, 13, N'Balcão', 1, 9);"
      "INSERT INTO clientes VALUES (N'Maria Ção', N'123');");
}

class SqlServer : public testing::Test {
 protected:
  void SetUp() override {
    layOutRestaurant(db);
    writeFile(server.folder() / "Vantel.UDL", dataLinkBytes(tsqlDataLink()));
  }
  std::string call(const std::string& operation) { return server.soap(kPath, kAction, operation).body; }
  bool startAndAnswer() {
    return server.start() && call("<GetTables/>").find("GetTablesResponse") != std::string::npos;
  }

  TsqlDatabase db;
  RunningServer server;
};

TEST_F(SqlServer, EveryOperationAnswersFromItsTables) {
  ASSERT_TRUE(startAndAnswer()) << server.output() << server.errors();
  struct Case {
    std::string operation;
    std::vector<std::string> expected;
  } cases[] = {
      {"<GetEmployeeList/>", {"<sName xsi:type=\"xsd:string\">Ana</sName>", "Zé Gonçalves", "p&amp;ss&lt;1&gt;",
                              "TEmployee[2]", "<Msg xsi:type=\"xsd:string\"></Msg>"}},
      {"<GetTables/>", {"Mesa 7 (Lugar 2)", "<sName xsi:type=\"xsd:string\">Mesa 7</sName>", "TTable[2]"}},
      {"<GetConsumo><Mesa>7</Mesa><Lugar>2</Lugar></GetConsumo>",
       {"TProduto[1]", "Café &amp; &lt;Bolo&gt;", "<sQty xsi:type=\"xsd:string\">2"}},
      {"<GetConsumo><Mesa>8</Mesa><Lugar>1</Lugar></GetConsumo>", {"<Msg xsi:type=\"xsd:string\">Não"}},
      {kGetTotal, {"3.50", "<Msg xsi:type=\"xsd:string\"></Msg>"}},
      {"<GetCustomerName><Contribuinte>123</Contribuinte></GetCustomerName>", {">Maria Ção</return>"}},
      {"<GetCustomerName><Contribuinte>999</Contribuinte></GetCustomerName>", {"<return xsi:type=\"xsd:string\"></return>"}},
      {acceptBill(7, 2, "João Ção"), {"<return xsi:type=\"xsd:string\"></return>"}},
      {acceptBill(7, 2, "Rui"), {"<return xsi:type=\"xsd:string\"></return>"}},
  };
  for (const Case& c : cases) {
    std::string answer = call(c.operation);
    for (const std::string& part : c.expected) EXPECT_NE(answer.find(part), std::string::npos) << c.operation << "\n" << answer;
  }
  // The second pre-confirmation of the seat replaced the first, every value as sent.
  EXPECT_EQ(db.rows("SELECT empregado, mesa, lugar, tipopag, vd, nome, contribuinte FROM preconfirmacao"),
            (std::vector<std::vector<std::string>>{{"1", "7", "2", "2", "0", "Rui", "123456789"}}));
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

TEST_F(SqlServer, TheSchemaCheckMakesTheTableOrAddsItsTimeStamp) {
  // No table: made, with its time-stamp column.
  ASSERT_TRUE(startAndAnswer()) << server.output() << server.errors();
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM information_schema.columns WHERE table_name = 'preconfirmacao' "
                      "AND column_name = 'datahora'"), "1");
  EXPECT_EQ(server.stop(), 0) << server.errors();

  // A table of an older version, without it: the column is added and the rows kept, stamped.
  db.exec("DROP TABLE preconfirmacao;"
          "CREATE TABLE preconfirmacao(empregado int, mesa int, lugar int, tipopag int, vd int, nome varchar(50), "
          "contribuinte varchar(50));"
          "INSERT INTO preconfirmacao VALUES (1, 3, 1, 1, 0, 'Velho', '1');");
  ASSERT_TRUE(startAndAnswer()) << server.output() << server.errors();
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM preconfirmacao WHERE nome = 'Velho' AND datahora IS NOT NULL"), "1");
  EXPECT_NE(call(acceptBill(3, 1, "Novo")).find("<return xsi:type=\"xsd:string\"></return>"), std::string::npos);
  EXPECT_EQ(db.scalar("SELECT nome FROM preconfirmacao WHERE mesa = 3 AND lugar = 1"), "Novo");
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

// Waiters pre-confirming the same seats at once: each seat keeps one pre-confirmation, and every
// waiter is told it succeeded.
TEST_F(SqlServer, ASeatKeepsOnePreConfirmationWhateverTheConcurrency) {
  ASSERT_TRUE(startAndAnswer()) << server.output() << server.errors();
  std::vector<std::string> answers = server.soapTogether(kPath, kAction, 16, 20, [](int client, int call) {
    return acceptBill(7, 1 + (client + call) % 2, "Cliente " + std::to_string(client));
  });
  for (const std::string& answer : answers) {
    ASSERT_NE(answer.find("<return xsi:type=\"xsd:string\"></return>"), std::string::npos) << answer;
  }
  EXPECT_EQ(db.rows("SELECT lugar, COUNT(*) FROM preconfirmacao GROUP BY lugar ORDER BY lugar"),
            (std::vector<std::vector<std::string>>{{"1", "1"}, {"2", "1"}}));
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

// How long a call may take to answer while the database does not answer at all: the bound of
// every database call.
constexpr auto kStalledCallBound = std::chrono::seconds(8);

// The engine stops answering between calls, with connections pooled: every database call is
// answered with the database failure within the bound, the transaction's steps included, and the
// first call after the stall is answered from the database.
TEST_F(SqlServer, AStalledServerIsAnsweredWithinTheBound) {
  ASSERT_TRUE(startAndAnswer()) << server.output() << server.errors();
  for (const std::string& operation : {kGetTotal, acceptBill(7, 2, "Antes")}) ASSERT_EQ(call(operation).find(kDatabaseFailure), std::string::npos);
  {
    EngineStall stall;
    auto stalledAt = Clock::now();
    // The logo, which needs no database, is answered at once throughout the stall (20 s at least).
    std::atomic<bool> stallOver = false;
    auto logos = std::async(std::launch::async, [&] {
      Clock::duration slowest{};
      while (!stallOver || Clock::now() - stalledAt < std::chrono::seconds(20)) {
        auto started = Clock::now();
        std::string logo = call("<GetLogo/>");
        slowest = std::max(slowest, Clock::now() - started);
        EXPECT_NE(logo.find("GetLogoResponse"), std::string::npos) << logo;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
      return slowest;
    });
    // More waiters calling at once than there are workers for the database.
    for (const std::string& answer : server.soapTogether(kPath, kAction, 6, 1, [](int, int) { return kGetTotal; }))
      EXPECT_NE(answer.find(kDatabaseFailure), std::string::npos) << answer;
    for (const std::string& operation : {acceptBill(7, 2, "Durante"), kGetTotal}) {
      auto started = Clock::now();
      std::string answer = call(operation);
      auto took = Clock::now() - started;
      EXPECT_NE(answer.find(kDatabaseFailure), std::string::npos) << operation << "\n" << answer;
      EXPECT_LT(took, kStalledCallBound) << operation;
      std::cout << "     stalled: " << operation.substr(1, operation.find('>') - 1) << " answered in "
                << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms" << std::endl;
    }
    stallOver = true;
    auto slowestLogo = logos.get();
    EXPECT_LT(slowestLogo, std::chrono::seconds(1));
    std::cout << "     stalled for " << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - stalledAt).count()
              << " s: GetLogo answered in " << std::chrono::duration_cast<std::chrono::milliseconds>(slowestLogo).count()
              << " ms at most" << std::endl;
  }
  auto resumed = Clock::now();
  EXPECT_NE(call(kGetTotal).find("3.50"), std::string::npos);
  std::cout << "     after the stall: GetTotal answered from the database in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - resumed).count() << " ms" << std::endl;
  // The pre-confirmation sent while it stalled may still have been carried out once it went on
  // (the server had it, only its answer came too late): either way the seat holds one.
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM preconfirmacao WHERE mesa = 7 AND lugar = 2"), "1");
  EXPECT_EQ(server.stop(), 0) << server.errors();
  // The log tells the time-outs, the database not answering, and when it answered again.
  for (const char* event : {" warning database.timeout sqlstate=", " warning database.unreachable kind=sqlserver ",
                            " info database.reachable kind=sqlserver "})
    EXPECT_NE(server.errors().find(event), std::string::npos) << event << "\n" << server.errors();
}

// A quick restart of the engine breaks every pooled connection: the calls after it are answered from
// the database (on a fresh connection), never with a fault or the driver's message. Each call
// comes at once, before the pool would check a connection that waited: the restart is played by
// ending the server's sessions; a real restart of the engine ends the test.
TEST_F(SqlServer, BrokenConnectionsAreAnsweredFromTheDatabase) {
  ASSERT_TRUE(startAndAnswer()) << server.output() << server.errors();
  struct Case {
    std::string operation;
    std::string expected;
  } cases[] = {
      {kGetTotal, "3.50"},
      {acceptBill(7, 2, "Depois"), "<return xsi:type=\"xsd:string\"></return>"},
      {"<GetTables/>", "Mesa 7 (Lugar 2)"},
      {"<GetEmployeeList/>", "Zé Gonçalves"},
      {"<GetConsumo><Mesa>7</Mesa><Lugar>2</Lugar></GetConsumo>", "Café"},
      {"<GetCustomerName><Contribuinte>123</Contribuinte></GetCustomerName>", "Maria Ção"},
      {kGetTotal, "3.50"},
      {acceptBill(7, 2, "Depois"), "<return xsi:type=\"xsd:string\"></return>"},
  };
  for (const Case& c : cases) {
    // Several connections pooled, as after a busy moment, then all broken.
    server.soapTogether(kPath, kAction, 4, 2, [](int client, int) { return client % 2 ? kGetTotal : acceptBill(7, 2, "Antes"); });
    ASSERT_GT(breakSessionsBut(db), 0);
    std::string answer = call(c.operation);
    EXPECT_NE(answer.find(c.expected), std::string::npos) << c.operation << "\n" << answer << "\n" << server.errors();
  }
  EXPECT_EQ(server.stop(), 0) << server.errors();
  EXPECT_NE(server.errors().find(" info database.retry reason=\"a pooled connection had broken\""), std::string::npos)
      << server.errors();

  // And after a real restart.
  ASSERT_TRUE(startAndAnswer()) << server.output() << server.errors();
  restartEngine();
  auto restarted = Clock::now();
  EXPECT_NE(call(kGetTotal).find("3.50"), std::string::npos);
  std::cout << "     after a restart: GetTotal answered from the database in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restarted).count() << " ms" << std::endl;
  EXPECT_NE(call(acceptBill(7, 2, "Depois")).find("<return xsi:type=\"xsd:string\"></return>"), std::string::npos);
  TsqlDatabase afterRestart;
  EXPECT_EQ(afterRestart.rows("SELECT nome FROM preconfirmacao"), (std::vector<std::vector<std::string>>{{"Depois"}}));
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

// Connections that waited in the pool are checked before use; with the engine stalled one check
// fails as a call would, and the call pays for one, not for every connection waiting.
TEST_F(SqlServer, AStalledServerCostsOneCheckOfThePooledConnections) {
  ASSERT_TRUE(startAndAnswer()) << server.output() << server.errors();
  server.soapTogether(kPath, kAction, 6, 2, [](int, int) { return kGetTotal; });
  // Long enough for the pool to check each before handing it out.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  {
    EngineStall stall;
    auto started = Clock::now();
    std::string answer = call(kGetTotal);
    auto took = Clock::now() - started;
    EXPECT_NE(answer.find(kDatabaseFailure), std::string::npos) << answer;
    EXPECT_LT(took, kStalledCallBound);
    std::cout << "     stalled, six connections pooled: GetTotal answered in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms" << std::endl;
  }
  EXPECT_NE(call(kGetTotal).find("3.50"), std::string::npos);
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

// How many requests the driver sent to the server so far, as its trace (TDSDUMP) tells.
size_t requestsSent(const std::filesystem::path& trace) {
  std::ifstream in(trace, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t count = 0;
  for (size_t at = text.find("Sending packet"); at != std::string::npos; at = text.find("Sending packet", at + 1)) ++count;
  return count;
}

// A statement stays prepared on the server between calls: after its first call, a read costs one
// request, and a pre-confirmation four (autocommit off, the batch, commit, autocommit on).
TEST_F(SqlServer, StatementsStayPreparedBetweenCalls) {
  std::filesystem::path trace = server.folder() / "tds.log";
  server.setEnvironment("TDSDUMP", trace.string());
  ASSERT_TRUE(startAndAnswer()) << server.output() << server.errors();
  struct Case {
    std::string operation;
    size_t requests;
  } cases[] = {
      {kGetTotal, 1},
      {"<GetTables/>", 1},
      {"<GetCustomerName><Contribuinte>123</Contribuinte></GetCustomerName>", 1},
      {acceptBill(7, 2, "Uma"), 4},
  };
  for (const Case& c : cases) {
    call(c.operation);  // prepared by this one
    size_t before = requestsSent(trace);
    for (int i = 0; i < 5; ++i) {
      // Other values each time, a longer text too: still the same statement.
      std::string operation = c.operation;
      if (auto at = operation.find("Uma"); at != std::string::npos) operation.replace(at, 3, std::string(10 * i + 1, 'x'));
      call(operation);
    }
    size_t sent = requestsSent(trace) - before;
    EXPECT_EQ(sent, 5 * c.requests) << c.operation;
    std::cout << "     " << c.operation.substr(1, c.operation.find_first_of("/>") - 1) << ": " << sent / 5.0
              << " requests a call" << std::endl;
  }
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

// A server named without a port is reached on SQL Server's own port, in every form a restaurant
// names its local server by.
TEST_F(SqlServer, ADataSourceWithoutAPortIsReachedOnTheDefaultPort) {
  PortRelay relay(1433);
  if (!relay.listening()) GTEST_SKIP() << "port 1433 is taken on this machine";
  ASSERT_TRUE(startAndAnswer()) << server.output() << server.errors();
  for (const char* source : {"127.0.0.1", ".", "(local)", "tcp:127.0.0.1"}) {
    writeFile(server.folder() / "Vantel.UDL",
              dataLinkBytes(tsqlDataLink(source, tsqlSetting("TSQL_USER"), tsqlSetting("TSQL_PASSWORD"))));
    std::string answer = call("<GetTables/>");
    EXPECT_NE(answer.find("Mesa 7 (Lugar 2)"), std::string::npos) << source << "\n" << answer << "\n" << server.errors();
  }
  EXPECT_GT(relay.connectionsRelayed(), 0);
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

// Every password a data link can hold logs in: braces, ";", "=", quotes, blanks and accents, as the
// file's format writes them; the one the driver cannot be given is refused, and the log says why.
TEST_F(SqlServer, PasswordsOfEveryShapeLogIn) {
  struct Login {
    std::string name;
    std::string password;
  } logins[] = {
      {"vantel_brace", "Pa}ss.2026"},      {"vantel_marks", "a;b{c=d e}"}, {"vantel_accents", "Pässwörd ção"},
      {"vantel_quotes", "it's \"x\" }}"}, {"vantel_end", "fim}"},
  };
  auto sqlText = [](const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
  };
  for (const Login& login : logins) {
    db.exec("IF SUSER_ID('" + login.name + "') IS NOT NULL DROP LOGIN " + login.name);
    db.exec("CREATE LOGIN " + login.name + " WITH PASSWORD = N'" + sqlText(login.password) + "'");
    db.exec("ALTER SERVER ROLE sysadmin ADD MEMBER " + login.name);
  }
  ASSERT_TRUE(startAndAnswer()) << server.output() << server.errors();
  const std::string source = tsqlSetting("TSQL_HOST") + "," + tsqlSetting("TSQL_PORT");
  for (const Login& login : logins) {
    writeFile(server.folder() / "Vantel.UDL", dataLinkBytes(tsqlDataLink(source, login.name, login.password)));
    std::string answer = call("<GetTables/>");
    EXPECT_NE(answer.find("Mesa 7 (Lugar 2)"), std::string::npos) << login.name << "\n" << answer << "\n" << server.errors();
  }
  writeFile(server.folder() / "Vantel.UDL", dataLinkBytes(tsqlDataLink(source, "vantel_end", "x};y")));
  EXPECT_NE(call("<GetTables/>").find(kDatabaseFailure), std::string::npos);
  EXPECT_EQ(server.stop(), 0) << server.errors();
  EXPECT_NE(server.errors().find("holds \\\"};\\\", which the FreeTDS driver cannot be given"), std::string::npos)
      << server.errors();
  for (const Login& login : logins) EXPECT_EQ(server.errors().find(login.password), std::string::npos) << login.name;
}

// Connections left idle are closed at their time-out though no call comes: the handhelds' sessions
// do not stay on the point-of-sale's server through the night.
TEST_F(SqlServer, IdleConnectionsAreClosedOnTimeWithoutTraffic) {
  ASSERT_TRUE(startAndAnswer()) << server.output() << server.errors();
  server.soapTogether(kPath, kAction, 6, 2, [](int, int) { return kGetTotal; });
  auto lastCall = Clock::now();
  int pooled = sessionsBut(db);
  EXPECT_GE(pooled, 2);
  ASSERT_TRUE(eventually([&] { return sessionsBut(db) == 0; }, std::chrono::seconds(180))) << sessionsBut(db);
  auto closedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastCall);
  EXPECT_GE(closedAfter, std::chrono::seconds(115));  // and not before their time
  std::cout << "     " << pooled << " idle connections closed " << closedAfter.count() << " ms after the last call"
            << std::endl;
  EXPECT_NE(call(kGetTotal).find("3.50"), std::string::npos);  // and new ones made when calls come again
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

// A point-of-sale session and a pre-confirmation that lock one seat in opposite order: the
// pre-confirmation, chosen as the deadlock's victim, is run again within the call's deadline and
// succeeds once the point of sale lets go. The connections stay pooled, and the database is never
// taken for one that cannot be reached.
TEST_F(SqlServer, ADeadlockVictimIsRunAgainAndThePoolKept) {
  const std::string accepted = "<return xsi:type=\"xsd:string\"></return>";
  ASSERT_TRUE(startAndAnswer()) << server.output() << server.errors();
  ASSERT_NE(call(acceptBill(7, 2, "Antes")).find(accepted), std::string::npos);
  server.soapTogether(kPath, kAction, 4, 2, [](int, int) { return kGetTotal; });
  const int pooled = sessionsBut(db);
  bool victimWasTheCall = false;
  // The engine makes the session that has waited longest the victim; should the point of sale's
  // request come late (a busy machine), the point of sale is, and the round is played again.
  for (int round = 0; round < 3 && !victimWasTheCall; ++round) {
    TsqlDatabase pointOfSale;
    // The point of sale holds the seat's row...
    pointOfSale.exec("BEGIN TRANSACTION; UPDATE preconfirmacao SET nome = N'Caixa' WHERE mesa = 7 AND lugar = 2");
    auto started = Clock::now();
    auto bill = std::async(std::launch::async, [&] { return call(acceptBill(7, 2, "Depois")); });
    // ...the pre-confirmation takes the seat's lock and waits for the row...
    ASSERT_TRUE(eventually([] { return sessionsWaitingForALock() > 0; }));
    // ...and the point of sale asks for the seat's lock.
    try {
      pointOfSale.exec("EXEC sp_getapplock @Resource = N'preconfirmacao 7 2', @LockMode = 'Exclusive', "
                       "@LockOwner = 'Transaction'");
      pointOfSale.exec("COMMIT");
      victimWasTheCall = true;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("deadlock"), std::string::npos) << error.what();
    }
    std::string answer = bill.get();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    EXPECT_NE(answer.find(accepted), std::string::npos) << answer << "\n" << server.errors();
    EXPECT_LT(took, kStalledCallBound);
    if (victimWasTheCall)
      std::cout << "     deadlock: the pre-confirmation was run again and answered in " << took.count() << " ms"
                << std::endl;
  }
  EXPECT_TRUE(victimWasTheCall);
  EXPECT_EQ(db.scalar("SELECT nome FROM preconfirmacao WHERE mesa = 7 AND lugar = 2"), "Depois");
  const int pooledAfter = sessionsBut(db);
  std::cout << "     connections pooled before the deadlock: " << pooled << ", after: " << pooledAfter << std::endl;
  EXPECT_GE(pooledAfter, pooled);
  EXPECT_EQ(server.stop(), 0) << server.errors();
  EXPECT_NE(server.errors().find(" info database.retry reason=\"chosen as a deadlock's victim\""), std::string::npos)
      << server.errors();
  EXPECT_EQ(server.errors().find("database.unreachable"), std::string::npos) << server.errors();
}

// The table the service writes is made in every database the data link comes to name: one named
// by an edit after start-up (the demo restaurant first, as the Debian package starts), and one
// that did not answer at start-up (the point-of-sale's server came up after the mobile server).
TEST_F(SqlServer, TheTableIsMadeInADatabaseNamedOrReachedAfterStartUp) {
  const std::string accepted = "<return xsi:type=\"xsd:string\"></return>";
  const std::string made = " done=\"table preconfirmacao made\"";
  // Named after start-up.
  writeFile(server.folder() / "Vantel.UDL", dataLinkBytes("Provider=SQLite;Data Source=pos.db"));
  ASSERT_TRUE(server.start()) << server.output();
  writeFile(server.folder() / "Vantel.UDL", dataLinkBytes(tsqlDataLink()));
  EXPECT_NE(call(acceptBill(7, 2, "Depois da edição")).find(accepted), std::string::npos) << server.errors();
  EXPECT_EQ(db.scalar("SELECT nome FROM preconfirmacao WHERE mesa = 7 AND lugar = 2"), "Depois da edição");
  EXPECT_EQ(server.stop(), 0) << server.errors();
  const std::string named = "info database.schema_checked kind=sqlserver server=" + tsqlSetting("TSQL_HOST") + "," +
                            tsqlSetting("TSQL_PORT") + " catalog=" + tsqlSetting("TSQL_DATABASE") + made;
  EXPECT_NE(server.errors().find(named), std::string::npos) << server.errors();
  auto printSchemaLines = [&] {
    std::istringstream lines(server.errors());
    for (std::string line; std::getline(lines, line);)
      if (line.find(" database.schema_") != std::string::npos) std::cout << "     " << line << "\n";
  };

  // Not answering at start-up: nothing listens on the port it names until the relay starts.
  db.exec("DROP TABLE preconfirmacao");
  const std::uint16_t port = freeLoopbackPort();
  const std::string source = tsqlSetting("TSQL_HOST") + "," + std::to_string(port);
  writeFile(server.folder() / "Vantel.UDL",
            dataLinkBytes(tsqlDataLink(source, tsqlSetting("TSQL_USER"), tsqlSetting("TSQL_PASSWORD"))));
  ASSERT_TRUE(server.start()) << server.output();
  EXPECT_NE(call("<GetTables/>").find(kDatabaseFailure), std::string::npos);
  PortRelay relay(port);
  ASSERT_TRUE(relay.listening());
  EXPECT_NE(call("<GetTables/>").find("Mesa 7 (Lugar 2)"), std::string::npos) << server.errors();
  EXPECT_NE(call(acceptBill(7, 2, "Depois do arranque")).find(accepted), std::string::npos) << server.errors();
  EXPECT_EQ(server.stop(), 0) << server.errors();
  EXPECT_NE(server.errors().find("warning database.schema_not_checked reason=\"the database did not answer; it is "
                                 "checked when it first answers\""),
            std::string::npos)
      << server.errors();
  EXPECT_NE(server.errors().find("info database.schema_checked kind=sqlserver server=" + source), std::string::npos)
      << server.errors();
  printSchemaLines();
}

// A Data Source naming an instance whose port nobody tells (the browser service stopped, or its
// port filtered: here a socket on it that never answers). The driver's look-up outwaits every
// time-out it is given, yet every call, those queued behind the held-up workers too, is answered
// within the bound from its arrival; the logo at once throughout; and the log says how to do
// without the look-up.
TEST_F(SqlServer, AnInstanceLookUpThatNobodyAnswersHoldsNoCallPastTheBound) {
  int browser = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(1434);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (browser < 0 || ::bind(browser, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (browser >= 0) ::close(browser);
    GTEST_SKIP() << "UDP port 1434 is taken on this machine";
  }
  writeFile(server.folder() / "Vantel.UDL", dataLinkBytes(tsqlDataLink(tsqlSetting("TSQL_HOST") + "\\SQLEXPRESS",
                                                                       tsqlSetting("TSQL_USER"), tsqlSetting("TSQL_PASSWORD"))));
  ASSERT_TRUE(server.start()) << server.output();
  constexpr int kCalls = 40;
  std::vector<std::future<std::pair<std::string, Clock::duration>>> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.push_back(std::async(std::launch::async, [&] {
      auto started = Clock::now();
      std::string answer = call(kGetTotal);
      return std::make_pair(answer, Clock::now() - started);
    }));
  }
  auto logoStarted = Clock::now();
  EXPECT_NE(call("<GetLogo/>").find("GetLogoResponse"), std::string::npos);
  auto logoTook = Clock::now() - logoStarted;
  Clock::duration slowest{};
  for (auto& c : calls) {
    auto [answer, took] = c.get();
    EXPECT_NE(answer.find(kDatabaseFailure), std::string::npos) << answer;
    slowest = std::max(slowest, took);
  }
  EXPECT_LT(slowest, kStalledCallBound);
  EXPECT_LT(logoTook, std::chrono::seconds(1));
  std::cout << "     " << kCalls << " calls at once through an unanswered instance look-up: slowest answered in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms, the logo in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(logoTook).count() << " ms" << std::endl;
  EXPECT_TRUE(eventually([&] { return server.errors().find("database.instance_lookup_unanswered") != std::string::npos; },
                         std::chrono::seconds(60)))
      << server.errors();
  EXPECT_NE(server.errors().find("hint=\"name the server as host,port"), std::string::npos) << server.errors();
  EXPECT_EQ(server.stop(), 0) << server.errors();
  ::close(browser);
}

}  // namespace
}  // namespace vantel::test
