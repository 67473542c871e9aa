// The connection pool behind the database visits, against real SQLite databases through the ODBC
// driver manager and driver: what it keeps between visits (connections, prepared statements) and
// what it must never carry from one visit to the next.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "database/connection_pool.h"
#include "database/database_visit.h"
#include "database/schema_check.h"
#include "tests/support/eventually.h"
#include "tests/support/test_folder.h"
#include "tests/support/threads_test.h"

namespace vantel {
namespace {

using test::ServiceFolder;
using namespace std::chrono_literals;

// The value of column "n" in the first row of `statement` (with ":k" bound to `k` when it has
// it), read in a visit of its own; "" when there is no row.
std::string firstValue(ConnectionPool& pool, std::string_view statement, std::int32_t k = 0) {
  DatabaseVisit visit(pool);
  if (!visit.open()) return "no connection";
  visit.setStatement({statement});
  if (visit.hasParameter("k")) visit.bindInteger("k", k);
  visit.openQuery();
  return visit.eof() ? "" : visit.asText("n");
}

TEST(ConnectionPool, KeepsConnectionsAndPreparedStatementsAcrossVisits) {
  ServiceFolder folder;
  folder.db().exec("CREATE TABLE t(k int, n text); INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three');");
  checkPreconfirmacaoSchema();  // the database's own check, once per process, before anything is counted
  ConnectionPool pool;
  for (auto [k, n] : {std::pair{2, "two"}, {3, "three"}, {1, "one"}, {4, ""}}) {
    EXPECT_EQ(firstValue(pool, "SELECT n FROM t WHERE k = :k", k), n) << k;
  }
  ConnectionPool::Counters c = pool.counters();
  EXPECT_EQ(c.connectionsOpened, 1u);
  EXPECT_EQ(c.statementsPrepared, 1u);
  EXPECT_EQ(c.idle, 1u);
  // Another statement text is another statement.
  EXPECT_EQ(firstValue(pool, "SELECT upper(n) AS n FROM t WHERE k = :k", 2), "TWO");
  EXPECT_EQ(firstValue(pool, "SELECT n FROM t WHERE k = :k", 3), "three");
  c = pool.counters();
  EXPECT_EQ(c.connectionsOpened, 1u);
  EXPECT_EQ(c.statementsPrepared, 2u);
}

TEST(ConnectionPool, NothingOfAVisitReachesTheNext) {
  ServiceFolder folder;
  folder.db().exec("CREATE TABLE t(n int); INSERT INTO t VALUES (1), (2), (3);");
  ConnectionPool pool;
  struct Case {
    const char* name;
    const char* statement;  // read one row of it and leave
  } cases[] = {
      {"rows, no parameters", "SELECT n FROM t ORDER BY n"},
      {"one row, no parameters", "SELECT min(n) AS n FROM t"},
      {"rows, parameters", "SELECT n FROM t WHERE n >= :k ORDER BY n"},
  };
  for (const auto& c : cases) {
    for (int round = 0; round < 3; ++round) {
      // Each visit reads the result from its start.
      EXPECT_EQ(firstValue(pool, c.statement, 1), "1") << c.name << " " << round;
      // The cursor left behind holds no lock: another program can write at once.
      EXPECT_NO_THROW(folder.db().exec("UPDATE t SET n = n")) << c.name << " " << round;
    }
  }
  // Work left uncommitted is rolled back, and the connection is back in autocommit.
  {
    DatabaseVisit visit(pool);
    ASSERT_TRUE(visit.open());
    visit.beginTransaction();
    visit.setStatement({"INSERT INTO t VALUES (:n)"});
    visit.bindInteger("n", 40);
    visit.execute();
  }
  {
    DatabaseVisit visit(pool);
    ASSERT_TRUE(visit.open());
    visit.setStatement({"INSERT INTO t VALUES (:n)"});
    visit.bindInteger("n", 50);
    visit.execute();
    EXPECT_EQ(folder.db().scalar("SELECT group_concat(n) FROM t WHERE n > 3"), "50");  // before the visit ends
  }
  EXPECT_EQ(pool.counters().connectionsOpened, 1u);  // all of it on the same connection
}

TEST(ConnectionPool, ConnectionWhoseCallFailedIsNotHandedOutAgain) {
  ServiceFolder folder;
  folder.db().exec("CREATE TABLE t(n int); INSERT INTO t VALUES (7);");
  ConnectionPool pool;
  ASSERT_EQ(firstValue(pool, "SELECT n FROM t"), "7");

  // A statement's own error leaves the connection sound: it is kept.
  EXPECT_THROW(firstValue(pool, "SELECT n FROM missing_table"), DatabaseError);
  EXPECT_EQ(firstValue(pool, "SELECT n FROM t"), "7");
  EXPECT_EQ(pool.counters().connectionsOpened, 1u);
  EXPECT_EQ(pool.counters().connectionsClosed, 0u);

  // A call that timed out on a locked database may have left it in any state: it is closed.
  folder.db().exec("BEGIN EXCLUSIVE");
  EXPECT_THROW(firstValue(pool, "SELECT n FROM t"), DatabaseTimeout);
  folder.db().exec("COMMIT");
  ConnectionPool::Counters c = pool.counters();
  EXPECT_EQ(c.connectionsClosed, 1u);
  EXPECT_EQ(c.idle, 0u);
  EXPECT_EQ(firstValue(pool, "SELECT n FROM t"), "7");
  EXPECT_EQ(pool.counters().connectionsOpened, 2u);
}

TEST(ConnectionPool, KeptStatementsFollowSchemaChanges) {
  ServiceFolder folder;
  folder.db().exec("CREATE TABLE s(a int, b text); INSERT INTO s VALUES (1, 'x');");
  ConnectionPool pool;
  auto columnsAndFirstRow = [&](const char* statement) {
    DatabaseVisit visit(pool);
    EXPECT_TRUE(visit.open());
    visit.setStatement({statement});
    visit.openQuery();
    std::string seen;
    for (const char* column : {"a", "b", "z"}) {
      if (visit.hasColumn(column)) seen += std::string(column) + "=" + visit.asText(column) + " ";
    }
    return seen;
  };
  const char* statement = "SELECT * FROM s";
  EXPECT_EQ(columnsAndFirstRow(statement), "a=1 b=x ");
  {
    // Prepared inside a transaction that changes the schema and is then rolled back.
    DatabaseVisit visit(pool);
    ASSERT_TRUE(visit.open());
    visit.beginTransaction();
    visit.setStatement({"DROP TABLE s"});
    visit.execute();
    visit.setStatement({"CREATE TABLE s(z text)"});
    visit.execute();
    visit.setStatement({statement});
    visit.openQuery();
    EXPECT_TRUE(visit.hasColumn("z"));
  }
  EXPECT_EQ(columnsAndFirstRow(statement), "a=1 b=x ");
  folder.db().exec("DROP TABLE s; CREATE TABLE s(z text); INSERT INTO s VALUES ('only');");
  EXPECT_EQ(columnsAndFirstRow(statement), "z=only ");
  folder.db().exec("DROP TABLE s");
  EXPECT_THROW(columnsAndFirstRow(statement), DatabaseError);
  EXPECT_EQ(pool.counters().connectionsOpened, 1u);
}

THREADS_TEST(ConnectionPool, ClosesIdleConnectionsOnTimeAndBoundsTheirNumber) {
  ServiceFolder folder;
  folder.db().exec("CREATE TABLE t(n int); INSERT INTO t VALUES (5);");
  {
    // Idle past the time-out: closed then, with no visit coming to notice, and the next visit
    // opens a new one.
    ConnectionPoolSettings settings;
    settings.idleTimeout = 300ms;
    ConnectionPool pool(settings);
    EXPECT_EQ(firstValue(pool, "SELECT n FROM t"), "5");
    EXPECT_EQ(pool.counters().idle, 1u);
    EXPECT_TRUE(test::eventually([&] { return pool.counters().connectionsClosed == 1; }));
    EXPECT_EQ(pool.counters().idle, 0u);
    EXPECT_EQ(firstValue(pool, "SELECT n FROM t"), "5");
    EXPECT_EQ(pool.counters().connectionsOpened, 2u);
  }
  ConnectionPoolSettings settings;
  settings.maxIdlePerConnectionString = 2;
  ConnectionPool pool(settings);
  {
    std::vector<std::unique_ptr<DatabaseVisit>> visits;
    for (int i = 0; i < 4; ++i) {
      visits.push_back(std::make_unique<DatabaseVisit>(pool));
      ASSERT_TRUE(visits.back()->open());
    }
  }
  ConnectionPool::Counters c = pool.counters();
  EXPECT_EQ(c.connectionsOpened, 4u);
  EXPECT_EQ(c.idle, 2u);
  EXPECT_EQ(c.connectionsClosed, 2u);
}

TEST(ConnectionPool, ProbesAConnectionThatWaitedBeforeHandingItOut) {
  ServiceFolder folder;
  folder.db().exec("CREATE TABLE t(n int); INSERT INTO t VALUES (9);");
  struct Case {
    const char* probe;
    std::uint64_t opened;  // after two visits
  } cases[] = {
      {"SELECT 1", 1},                    // the connection answers: it is handed out
      {"SELECT * FROM no_such_table", 2},  // it does not: closed, and a new one made
  };
  for (const auto& k : cases) {
    ConnectionPoolSettings settings;
    settings.probeEveryKind = true;
    settings.probeAfter = 0s;
    settings.probeStatement = k.probe;
    ConnectionPool pool(settings);
    EXPECT_EQ(firstValue(pool, "SELECT n FROM t"), "9") << k.probe;
    std::this_thread::sleep_for(1ms);
    EXPECT_EQ(firstValue(pool, "SELECT n FROM t"), "9") << k.probe;
    ConnectionPool::Counters c = pool.counters();
    EXPECT_EQ(c.probes, 1u) << k.probe;
    EXPECT_EQ(c.connectionsOpened, k.opened) << k.probe;
  }
  // Taken again at once, an SQLite connection is not probed.
  ConnectionPool pool;
  firstValue(pool, "SELECT n FROM t");
  firstValue(pool, "SELECT n FROM t");
  EXPECT_EQ(pool.counters().probes, 0u);
}

THREADS_TEST(ConnectionPool, ParallelVisitsShareConnectionsSafely) {
  ServiceFolder folder;
  folder.db().exec(
      "CREATE TABLE t(k int, n text);"
      "WITH RECURSIVE x(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM x WHERE i < 100) "
      "INSERT INTO t SELECT i, 'v' || i FROM x;");
  ConnectionPool pool;
  constexpr int kThreads = 8;
  constexpr int kVisits = 40;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int v = 0; v < kVisits; ++v) {
        int k = 1 + (t * kVisits + v) % 100;
        try {
          // Half of the visits leave their result unread, and some hold a transaction open.
          DatabaseVisit visit(pool);
          if (!visit.open()) throw DatabaseError("no connection");
          if (v % 5 == 0) visit.beginTransaction();
          visit.setStatement({"SELECT n FROM t WHERE k >= :k ORDER BY k"});
          visit.bindInteger("k", k);
          visit.openQuery();
          if (visit.eof() || visit.asText("n") != "v" + std::to_string(k)) ++wrong;
          for (int rows = 1; v % 2 == 0 && !visit.eof(); ++rows) {
            if (visit.asText("n") != "v" + std::to_string(k + rows - 1)) ++wrong;
            visit.next();
          }
        } catch (const DatabaseError&) {
          ++wrong;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  ConnectionPool::Counters c = pool.counters();
  EXPECT_LE(c.connectionsOpened, static_cast<std::uint64_t>(kThreads));
  EXPECT_EQ(c.idle, c.connectionsOpened);
}

THREADS_TEST(ConnectionPool, ParallelTransactionsWaitForEachOther) {
  ServiceFolder folder;
  folder.db().exec("CREATE TABLE p(k int, v int);");
  ConnectionPool pool;
  constexpr int kThreads = 4;
  constexpr int kWrites = 25;
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int w = 0; w < kWrites; ++w) {
        // One row per key, replaced as one unit, as a payment's pre-confirmation is.
        try {
          DatabaseVisit visit(pool);
          if (!visit.open()) throw DatabaseError("no connection");
          visit.beginTransaction();
          for (const char* statement : {"DELETE FROM p WHERE k = :k", "INSERT INTO p VALUES (:k, :v)"}) {
            visit.setStatement({statement});
            visit.bindInteger("k", w % 5);
            if (visit.hasParameter("v")) visit.bindInteger("v", t * kWrites + w);
            visit.execute();
          }
          visit.commit();
        } catch (const DatabaseError& e) {
          ++failed;
          ADD_FAILURE() << e.what();
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(folder.db().scalar("SELECT count(*) || '/' || count(DISTINCT k) FROM p"), "5/5");
}

}  // namespace
}  // namespace vantel
