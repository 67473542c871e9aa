// Live ODBC connections kept between database visits, each with the statements prepared on it.
// Connections are kept per connection string (for SQLite it carries the database file's identity),
// so a changed data-link file or a replaced database file is served by a connection of its own at
// the very next visit. A visit takes a connection, uses it alone, and gives it back with no cursor
// open, no transaction open and autocommit on; a connection that a visit cannot vouch for is
// discarded instead (closed, never handed out again). Idle connections are closed after a while,
// on time whether or not visits come (a thread of the pool's own waits for the next to fall due),
// and at most a bounded number wait per connection string. A connection to SQL Server that waited
// more than a moment is probed before it is handed out. Safe to use from many threads: one short
// lock guards the lists, and no driver call (connect, probe, disconnect) is made while it is held.
#pragma once

#include "database/odbc_api.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "database/data_link.h"

namespace vantel {

// A time-out of `most` cut to what the thread's call has left (call_deadline.h), in the whole
// seconds that the ODBC time-out attributes take.
SQLPOINTER odbcTimeout(std::chrono::seconds most);

// How long the probe of a connection that waited in the pool may take: a server that answers
// "SELECT 1" slower is treated as if the connection had broken (a new one is opened).
inline constexpr std::chrono::seconds kProbeTimeout{1};

// A statement prepared on a pooled connection and kept with it: its handle (with the call time-out
// set), the description of its last result and the buffers bound to that result, which the next
// execution reuses when its result has the same columns.
struct PreparedStatement {
  struct Column {
    std::string name;  // lower-cased
    SQLSMALLINT type = 0;
  };
  // A result whose columns are all numbers is bound and fetched a block of rows per driver call.
  struct BoundColumn {
    SQLSMALLINT cType = 0;
    size_t width = 0;  // bytes per row
    std::vector<char> data;
    std::vector<SQLLEN> indicators;
  };

  // A parameter bound to the statement. Its buffer stays with the statement, so that a later
  // execution only writes its value there: a driver keeps a statement prepared on the server as long
  // as its parameters are not bound again (and would prepare it anew at every execution otherwise).
  struct BoundParameter {
    bool bound = false;
    bool isText = false;
    std::int32_t integer = 0;
    std::vector<char16_t> text;  // its capacity in units is the declared size
    SQLLEN indicator = 0;
  };

  explicit PreparedStatement(SQLHSTMT h) : handle(h) {}
  ~PreparedStatement();
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  SQLHSTMT handle;
  std::vector<Column> columns;
  std::vector<BoundColumn> bound;  // empty: values are read one by one
  std::vector<BoundParameter> parameters;  // bound in this order; empty: none bound yet
  SQLULEN rowsInBlock = 0;         // rows the driver put into the bound buffers at the last fetch
  SQLULEN queryTimeout = 0;        // in seconds, as last set on the handle
  std::uint64_t lastUse = 0;
};

// One live connection, used by one visit at a time.
class PooledConnection {
 public:
  PooledConnection(SQLHDBC handle, DatabaseKind kind, std::string key);
  // Frees the kept statements and disconnects; the handle goes back to the environment for reuse.
  ~PooledConnection();
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;

  SQLHDBC handle() const { return handle_; }
  DatabaseKind kind() const { return kind_; }
  const std::string& key() const { return key_; }
  // Handed out before: it waited in the pool, where the server may have dropped it meanwhile.
  bool reused() const { return reused_; }

  // The statement kept for `text`, or nullptr.
  PreparedStatement* findStatement(const std::string& text);
  // Keeps a statement just prepared for `text`; past kMaxKeptStatements the least recently used
  // one is freed.
  PreparedStatement& keepStatement(const std::string& text, std::unique_ptr<PreparedStatement> statement);
  // Frees one kept statement, or every one.
  void forgetStatement(const PreparedStatement& statement);
  void forgetStatements();

  static constexpr size_t kMaxKeptStatements = 32;

  // SQLite only. The driver describes a statement's result when it prepares it and does not notice
  // when the database's schema changes afterwards, so the kept statements are valid only under the
  // schema version they were prepared under; the visit reads the version before each statement.
  struct SchemaVersion {
    std::unique_ptr<PreparedStatement> reader;  // "PRAGMA schema_version", result bound below
    SQLBIGINT value = 0;
    SQLLEN indicator = 0;
    std::int64_t statementsPreparedUnder = -1;  // -1: none kept yet
  };
  SchemaVersion schemaVersion;

 private:
  friend class ConnectionPool;
  SQLHDBC handle_;
  DatabaseKind kind_;
  std::string key_;  // the connection string, which may hold a password: cleared when closed
  std::unordered_map<std::string, std::unique_ptr<PreparedStatement>> statements_;
  std::uint64_t uses_ = 0;
  bool reused_ = false;
  std::chrono::steady_clock::time_point idleSince_{};
};

struct ConnectionPoolSettings {
  std::chrono::steady_clock::duration idleTimeout = std::chrono::seconds(120);
  size_t maxIdlePerConnectionString = 64;
  // A connection to SQL Server idle for longer is probed before it is handed out.
  std::chrono::steady_clock::duration probeAfter = std::chrono::seconds(2);
  std::string probeStatement = "SELECT 1";
  bool probeEveryKind = false;  // SQLite connections too (tests)
};

class ConnectionPool {
 public:
  explicit ConnectionPool(ConnectionPoolSettings settings = {});
  // Ends the pool's thread and closes the idle connections. Connections still taken are closed by
  // their visits.
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The process's pool, which every visit uses unless told otherwise. Never destroyed: visits on
  // other threads may still give connections back while the process ends.
  static ConnectionPool& shared();

  // A sound idle connection for the target, or a new one; nullptr when none can be made (the
  // database cannot be reached, refuses the login or keeps it waiting past the call time-out).
  // At most one idle connection is probed, with a short time-out (kProbeTimeout): when it fails,
  // the others waited as long and went through the same (a restart, a stall), so they are closed
  // with it and a new connection is tried, within the login time-out.
  std::unique_ptr<PooledConnection> take(const OdbcTarget& target);
  // Back to the pool, by a visit that closed its cursor and ended its transaction (autocommit on).
  void giveBack(std::unique_ptr<PooledConnection> connection);
  // Closed at once, never handed out again.
  void discard(std::unique_ptr<PooledConnection> connection);
  // Closes every idle connection for this connection string: one of them was found broken, and
  // what broke it (the server restarted) broke them too.
  void discardIdle(const std::string& connectionString);

  void countPreparedStatement() { ++statementsPrepared_; }

  // What the pool has done so far, for tests and benchmarks.
  struct Counters {
    std::uint64_t connectionsOpened = 0;
    std::uint64_t connectionsClosed = 0;
    std::uint64_t statementsPrepared = 0;
    std::uint64_t probes = 0;
    size_t idle = 0;
  };
  Counters counters() const;

 private:
  using Clock = std::chrono::steady_clock;
  using IdleList = std::deque<std::unique_ptr<PooledConnection>>;  // oldest first

  std::unique_ptr<PooledConnection> connect(const OdbcTarget& target);
  bool needsProbe(const PooledConnection& connection, Clock::time_point now) const;
  bool probe(PooledConnection& connection);
  // Moves the connections idle past the time-out out of the lists (the lock is held).
  void collectExpired(Clock::time_point now, std::vector<std::unique_ptr<PooledConnection>>& closing);
  void close(std::vector<std::unique_ptr<PooledConnection>>& closing);
  // The pool's thread: closes idle connections as they fall due, until the pool ends. Started by
  // the first connection given back (the lock is held).
  void startClosingOnTime();
  void closeOnTimeUntilStopped();

  const ConnectionPoolSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable idleChanged_;
  bool stopping_ = false;
  std::thread closer_;
  std::unordered_map<std::string, IdleList> idle_;
  size_t idleCount_ = 0;
  std::atomic<std::uint64_t> connectionsOpened_{0};
  std::atomic<std::uint64_t> connectionsClosed_{0};
  std::atomic<std::uint64_t> statementsPrepared_{0};
  std::atomic<std::uint64_t> probes_{0};
};

}  // namespace vantel
