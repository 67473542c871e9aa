// The T-SQL engine that the SQL Server tests run against, as tests/tsql/run-tsql-tests started it
// (its settings come in TSQL_* environment variables): a direct ODBC connection for laying out and
// reading tables, the data link that points the server at it, and the faults a test plays on it
// (its processes stopped and resumed, a restart).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "database/odbc_api.h"

namespace vantel::test {

// A TSQL_* setting; throws when the stage did not give it.
std::string tsqlSetting(const char* name);

// The data link's initialisation string for the engine, as a restaurant's Vantel.UDL names its SQL Server.
std::string tsqlDataLink();
// The same with another Data Source, user and password (the password quoted as the file's
// format quotes a value that holds ";").
std::string tsqlDataLink(const std::string& dataSource, const std::string& user, const std::string& password);

// Listens on 127.0.0.1:`from` and relays every connection to the engine's port, byte for byte in
// both directions, until destroyed: the engine as if it listened on `from` too. listening() is
// false when `from` could not be bound (another program has it).
class PortRelay {
 public:
  explicit PortRelay(std::uint16_t from);
  ~PortRelay();
  PortRelay(const PortRelay&) = delete;
  PortRelay& operator=(const PortRelay&) = delete;
  bool listening() const { return listener_ >= 0; }
  int connectionsRelayed() const { return relayed_; }

 private:
  int listener_ = -1;
  std::uint16_t to_ = 0;
  std::atomic<bool> closing_{false};
  std::atomic<int> relayed_{0};
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// A connection of the test's own (FreeTDS, autocommit), apart from the server's.
class TsqlDatabase {
 public:
  TsqlDatabase();
  ~TsqlDatabase();
  TsqlDatabase(const TsqlDatabase&) = delete;
  TsqlDatabase& operator=(const TsqlDatabase&) = delete;

  // Runs a batch; throws with the engine's message when it fails.
  void exec(const std::string& batch);
  // Every row of a query, each value as text ("NULL" for NULL).
  std::vector<std::vector<std::string>> rows(const std::string& query);
  std::string scalar(const std::string& query);

 private:
  [[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const std::string& what);
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

// The engine's processes: stopped (SIGSTOP) for the life of the object, as a stalled server is
// (a backup, a paused machine); resumed when it ends, whatever happens in between.
class EngineStall {
 public:
  EngineStall();
  ~EngineStall();
  EngineStall(const EngineStall&) = delete;
  EngineStall& operator=(const EngineStall&) = delete;
  void resume();

 private:
  std::vector<pid_t> stopped_;
};

// Stops the engine and starts it again on the same port (its data kept): every connection to it breaks.
void restartEngine();

// The client sessions of the engine now, but `keep`'s.
int sessionsBut(TsqlDatabase& keep);
// The client sessions waiting for a lock that another session holds, now.
int sessionsWaitingForALock();

// Ends every client session of the engine but `keep`'s at once, as a restart does to the
// connections it finds: the clients learn it at their next request. Returns how many were ended.
int breakSessionsBut(TsqlDatabase& keep);

}  // namespace vantel::test
