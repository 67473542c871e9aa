// What a diagnostic record says about a failed call: a time-out, another connection's lock, a lost
// connection, a connection left sound or not, and the message without its bracketed prefixes.
#include <gtest/gtest.h>

#include <string>

#include "database/odbc_diagnostics.h"

namespace vantel {
namespace {

// Checks the functions that classify a failed database call from its SQLSTATE, native error number
// and kind of database. The tests run tables of literal records through them, so no database is
// opened. The kind matters because native numbers belong to one product: 5 is a lock on SQLite and
// tells nothing on SQL Server. The two short names keep the tables readable.
constexpr DatabaseKind kServer = DatabaseKind::SqlServer;
constexpr DatabaseKind kSQLite = DatabaseKind::SQLite;

struct Record {
  const char* state;
  SQLINTEGER native;
  DatabaseKind kind;
};

// Names the record in failure messages; a kind other than SQLite is shown as "server".
std::string describe(const Record& r) {
  return std::string(r.state) + " " + std::to_string(r.native) + (r.kind == kSQLite ? " SQLite" : " server");
}

// SQLite's extended codes keep the primary code in their low byte: 261 is 5 + 256 and 517 is 5 + 2
// * 256, so both count as busy. A lock is also a time-out, but not the reverse: HYT00 with native
// number 0 is a time-out only.
TEST(OdbcDiagnostics, TellTimeoutsAndLocks) {
  struct Case {
    Record record;
    bool timeout;
    bool lock;
  } cases[] = {
      {{"HYT00", 0, kServer}, true, false},  {{"HYT01", 0, kServer}, true, false},
      {{"S1T00", 0, kServer}, true, false},  {{"HYT00", 0, kSQLite}, true, false},
      {{"HY000", 5, kSQLite}, true, true},   {{"HY000", 261, kSQLite}, true, true},  // SQLITE_BUSY_RECOVERY
      {{"HY000", 517, kSQLite}, true, true},  // SQLITE_BUSY_SNAPSHOT
      {{"HY000", 5, kServer}, false, false}, {{"HY000", 6, kSQLite}, false, false},  // SQLITE_LOCKED
      {{"42S02", 0, kServer}, false, false}, {{"08S01", 0, kServer}, false, false},
  };
  for (const auto& c : cases) {
    const Record& r = c.record;
    EXPECT_EQ(isTimeout(r.state, r.native, r.kind), c.timeout) << describe(r);
    EXPECT_EQ(isSQLiteLock(r.native, r.kind), c.lock) << describe(r);
  }
}

// The lost states share the class 08. The "0" and empty cases require that states shorter than a
// class are answered with false.
TEST(OdbcDiagnostics, TellLostConnections) {
  struct Case {
    const char* state;
    bool lost;
  } cases[] = {
      {"08S01", true}, {"08001", true}, {"08003", true}, {"HY000", false}, {"01000", false}, {"0", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isConnectionLost(c.state), c.lost) << c.state;
  }
}

// HY000 is a general error, so on SQLite the native number decides, again by its low byte: 2067 is
// 19 + 8 * 256, a constraint failure that leaves the connection usable. Numbers 0 and -1 give no
// such assurance and count as unsound. On the server HY000 is unsound whatever the number, and
// HY001 is unsound even with a number that would pass under HY000.
TEST(OdbcDiagnostics, TellFailuresThatLeaveTheConnectionSound) {
  struct Case {
    Record record;
    bool sound;
  } cases[] = {
      {{"01000", 0, kServer}, true},   {{"21S01", 0, kServer}, true},  {{"22003", 0, kServer}, true},
      {{"23000", 2627, kServer}, true}, {{"42S02", 208, kServer}, true}, {{"42000", 0, kSQLite}, true},
      {{"08S01", 0, kServer}, false},  {{"HYT00", 0, kServer}, false}, {{"HY008", 0, kServer}, false},
      {{"HY000", 0, kServer}, false},  {{"HY000", 1, kServer}, false}, {{"HY000", 1, kSQLite}, true},
      {{"S1000", 19, kSQLite}, true},  {{"HY000", 2067, kSQLite}, true},  // SQLITE_CONSTRAINT_UNIQUE
      {{"HY000", 18, kSQLite}, true},  {{"HY000", 20, kSQLite}, true}, {{"HY000", 25, kSQLite}, true},
      {{"HY000", 5, kSQLite}, false},  {{"HY000", 10, kSQLite}, false},  // SQLITE_BUSY, SQLITE_IOERR
      {{"HY000", 11, kSQLite}, false}, {{"HY000", 0, kSQLite}, false}, {{"HY000", -1, kSQLite}, false},
      {{"HY001", 1, kSQLite}, false},
  };
  for (const auto& c : cases) {
    const Record& r = c.record;
    EXPECT_EQ(leavesConnectionSound(r.state, r.native, r.kind), c.sound) << describe(r);
  }
}

// On the server either sign is enough: number 1205 under another state, or state 40001 with number
// 0. On SQLite state 40001 does not make a victim, and neither does the server's lock time-out
// 1222.
TEST(OdbcDiagnostics, TellDeadlockVictimsAndTransactionsAlreadyEnded) {
  struct Case {
    Record record;
    bool victim;
  } cases[] = {
      {{"40001", 1205, kServer}, true}, {{"42000", 1205, kServer}, true}, {{"40001", 0, kServer}, true},
      {{"40001", 0, kSQLite}, false},   {{"HY000", 5, kSQLite}, false},   {{"HYT00", 1222, kServer}, false},
      {{"25000", 3903, kServer}, false},
  };
  for (const auto& c : cases) {
    const Record& r = c.record;
    EXPECT_EQ(isDeadlockVictim(r.state, r.native, r.kind), c.victim) << describe(r);
  }
  // The whole state has to match, not just its class: 25S01 also begins with 25 and is refused
  // below.
  EXPECT_TRUE(isNoTransactionToEnd("25000"));
  for (const char* state : {"08S01", "HY000", "HYT00", "40001", "25S01"}) EXPECT_FALSE(isNoTransactionToEnd(state)) << state;
}

// Only closed bracket groups at the very start are removed, so an unclosed one stays whole and
// brackets later in the text are kept. White space is trimmed at the end only.
TEST(OdbcDiagnostics, MessagesLoseTheirPrefixesAndTrailingSpace) {
  struct Case {
    const char* diagnostic;
    const char* message;
  } cases[] = {
      {"[unixODBC][FreeTDS][SQL Server]Login failed.\r\n", "Login failed."},
      {"[SQLite]database is locked (5)", "database is locked (5)"},
      {"[unclosed prefix", "[unclosed prefix"},
      {"[a]", ""},
      {"", ""},
      {"no prefix [kept]", "no prefix [kept]"},
      {"  leading space kept", "  leading space kept"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stripDiagnosticPrefixes(c.diagnostic), c.message) << c.diagnostic;
  }
}

}  // namespace
}  // namespace vantel
