#include "database/connection_pool.h"

#include "database/odbc_api.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <thread>

#include "database/call_deadline.h"
#include "database/database_health.h"
#include "database/database_timeouts.h"
#include "database/database_visit.h"
#include "database/odbc_diagnostics.h"
#include "database/odbc_environment.h"
#include "database/odbc_text.h"
#include "diagnostics/diagnostic_log.h"

namespace vantel {

SQLPOINTER odbcTimeout(std::chrono::seconds most) {
  return reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(CallDeadline::leftInWholeSeconds(most).count()));
}

PreparedStatement::~PreparedStatement() {
  if (handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle);
}

PooledConnection::PooledConnection(SQLHDBC handle, DatabaseKind kind, std::string key)
    : handle_(handle), kind_(kind), key_(std::move(key)) {}

PooledConnection::~PooledConnection() {
  // Statement handles go before the connection that owns them.
  statements_.clear();
  schemaVersion.reader.reset();
  bool disconnected = SQL_SUCCEEDED(SQLDisconnect(handle_));
  if (!disconnected) {
    // A transaction left open by a failed visit keeps the driver from disconnecting.
    SQLEndTran(SQL_HANDLE_DBC, handle_, SQL_ROLLBACK);
    disconnected = SQL_SUCCEEDED(SQLDisconnect(handle_));
  }
  std::fill(key_.begin(), key_.end(), '\0');
  // A handle that is still connected cannot be freed or reused; it is left as it is.
  if (disconnected) OdbcEnvironment::instance().giveBackConnectionHandle(handle_);
}

PreparedStatement* PooledConnection::findStatement(const std::string& text) {
  auto it = statements_.find(text);
  if (it == statements_.end()) return nullptr;
  it->second->lastUse = ++uses_;
  return it->second.get();
}

PreparedStatement& PooledConnection::keepStatement(const std::string& text,
                                                   std::unique_ptr<PreparedStatement> statement) {
  if (statements_.size() >= kMaxKeptStatements) {
    auto oldest = std::min_element(statements_.begin(), statements_.end(),
                                   [](const auto& a, const auto& b) { return a.second->lastUse < b.second->lastUse; });
    statements_.erase(oldest);
  }
  statement->lastUse = ++uses_;
  auto& kept = statements_[text];
  kept = std::move(statement);
  return *kept;
}

void PooledConnection::forgetStatement(const PreparedStatement& statement) {
  for (auto it = statements_.begin(); it != statements_.end(); ++it) {
    if (it->second.get() == &statement) {
      statements_.erase(it);
      return;
    }
  }
}

void PooledConnection::forgetStatements() { statements_.clear(); }

ConnectionPool::ConnectionPool(ConnectionPoolSettings settings) : settings_(std::move(settings)) {}

ConnectionPool::~ConnectionPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  idleChanged_.notify_all();
  if (closer_.joinable()) closer_.join();
  std::vector<std::unique_ptr<PooledConnection>> closing;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, list] : idle_) {
      for (auto& c : list) closing.push_back(std::move(c));
    }
    idle_.clear();
    idleCount_ = 0;
  }
  close(closing);
}

ConnectionPool& ConnectionPool::shared() {
  static ConnectionPool& pool = *new ConnectionPool();
  return pool;
}

std::unique_ptr<PooledConnection> ConnectionPool::take(const OdbcTarget& target) {
  for (;;) {
    std::vector<std::unique_ptr<PooledConnection>> closing;
    std::unique_ptr<PooledConnection> connection;
    const auto now = Clock::now();
    {
      std::lock_guard lock(mutex_);
      collectExpired(now, closing);
      if (auto it = idle_.find(target.connectionString); it != idle_.end()) {
        // The most recently used one: its statements and the database's pages are the warmest.
        connection = std::move(it->second.back());
        it->second.pop_back();
        --idleCount_;
        if (it->second.empty()) idle_.erase(it);
      }
    }
    close(closing);
    if (!connection) break;
    connection->reused_ = true;
    if (!needsProbe(*connection, now)) return connection;
    if (probe(*connection)) return connection;
    discard(std::move(connection));
    discardIdle(target.connectionString);
    break;  // a new connection
  }
  return connect(target);
}

void ConnectionPool::giveBack(std::unique_ptr<PooledConnection> connection) {
  if (!connection) return;
  std::vector<std::unique_ptr<PooledConnection>> closing;
  const auto now = Clock::now();
  connection->idleSince_ = now;
  {
    std::lock_guard lock(mutex_);
    collectExpired(now, closing);
    if (settings_.maxIdlePerConnectionString == 0) {
      closing.push_back(std::move(connection));
    } else {
      IdleList& list = idle_[connection->key()];
      if (list.size() >= settings_.maxIdlePerConnectionString) {
        closing.push_back(std::move(list.front()));
        list.pop_front();
        --idleCount_;
      }
      list.push_back(std::move(connection));
      ++idleCount_;
      startClosingOnTime();
    }
  }
  idleChanged_.notify_one();
  close(closing);
}

void ConnectionPool::startClosingOnTime() {
  if (!closer_.joinable() && !stopping_) closer_ = std::thread([this] { closeOnTimeUntilStopped(); });
}

void ConnectionPool::closeOnTimeUntilStopped() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // The oldest connection of each list falls due first.
    std::optional<Clock::time_point> due;
    for (const auto& [key, list] : idle_) {
      if (list.empty()) continue;
      Clock::time_point at = list.front()->idleSince_ + settings_.idleTimeout;
      if (!due || at < *due) due = at;
    }
    if (due) {
      idleChanged_.wait_until(lock, *due);
    } else {
      idleChanged_.wait(lock);
    }
    if (stopping_) break;
    std::vector<std::unique_ptr<PooledConnection>> closing;
    collectExpired(Clock::now(), closing);
    if (closing.empty()) continue;
    lock.unlock();  // no driver call under the lock
    close(closing);
    lock.lock();
  }
}

void ConnectionPool::discard(std::unique_ptr<PooledConnection> connection) {
  if (!connection) return;
  std::vector<std::unique_ptr<PooledConnection>> closing;
  closing.push_back(std::move(connection));
  close(closing);
}

void ConnectionPool::discardIdle(const std::string& connectionString) {
  std::vector<std::unique_ptr<PooledConnection>> closing;
  {
    std::lock_guard lock(mutex_);
    auto it = idle_.find(connectionString);
    if (it == idle_.end()) return;
    for (auto& c : it->second) closing.push_back(std::move(c));
    idleCount_ -= it->second.size();
    idle_.erase(it);
  }
  close(closing);
}

ConnectionPool::Counters ConnectionPool::counters() const {
  Counters c;
  c.connectionsOpened = connectionsOpened_;
  c.connectionsClosed = connectionsClosed_;
  c.statementsPrepared = statementsPrepared_;
  c.probes = probes_;
  std::lock_guard lock(mutex_);
  c.idle = idleCount_;
  return c;
}

std::unique_ptr<PooledConnection> ConnectionPool::connect(const OdbcTarget& target) {
  SQLHDBC dbc = SQL_NULL_HDBC;
  try {
    dbc = OdbcEnvironment::instance().takeConnectionHandle();
  } catch (const std::runtime_error&) {
    return nullptr;
  }
  // Logging in gives up after the call time-out, or sooner when the call has less time left: a
  // server that cannot be reached or that accepts the connection and never answers makes this a
  // failure to connect like any other. (SQLite's waits are bounded by its busy time-out, which
  // travels in the connection string.)
  bool ready = SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                               reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER));
  for (SQLINTEGER attribute : {SQL_ATTR_LOGIN_TIMEOUT, SQL_ATTR_CONNECTION_TIMEOUT}) {
    ready = ready && SQL_SUCCEEDED(SQLSetConnectAttr(dbc, attribute, odbcTimeout(kDatabaseCallTimeout), SQL_IS_UINTEGER));
  }
  const auto connecting = Clock::now();
  if (ready) {
    SQLRETURN rc = odbc::driverConnect(dbc, target.connectionString, target.kind == DatabaseKind::SqlServer);
    ready = SQL_SUCCEEDED(rc);
  }
  if (!ready && target.instanceLookup && Clock::now() - connecting > kDatabaseCallTimeout) {
    // The driver's look-up of the instance's port waits for the browser service far longer than
    // any time-out it is given: the calls are answered at their bound meanwhile, but each ties a
    // worker up. Naming the port does without the look-up.
    diag::logEvent(diag::Level::Warning, "database.instance_lookup_unanswered",
                   {{"server", target.server},
                    {"waited", std::chrono::duration<double>(Clock::now() - connecting)},
                    {"hint", "name the server as host,port (the instance's TCP port) in the data link to connect "
                             "without asking the browser service"}});
  }
  if (!ready) {
    odbc::Diagnostic record;
    if (!odbc::diagnostic(SQL_HANDLE_DBC, dbc, 1, record)) record.message = "The driver gave no reason";
    DatabaseHealth::shared().unreachable(target, record.state, record.native, stripDiagnosticPrefixes(record.message),
                                         odbc::isTimeoutState(record.state));
    OdbcEnvironment::instance().giveBackConnectionHandle(dbc);
    return nullptr;
  }
  DatabaseHealth::shared().answered(target.kind, target.server);
  ++connectionsOpened_;
  return std::make_unique<PooledConnection>(dbc, target.kind, target.connectionString);
}

bool ConnectionPool::needsProbe(const PooledConnection& connection, Clock::time_point now) const {
  if (connection.kind() != DatabaseKind::SqlServer && !settings_.probeEveryKind) return false;
  return now - connection.idleSince_ > settings_.probeAfter;
}

bool ConnectionPool::probe(PooledConnection& connection) {
  ++probes_;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt))) return false;
  PreparedStatement probe(stmt);  // frees the handle, which closes its cursor
  return SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, odbcTimeout(kProbeTimeout), SQL_IS_UINTEGER)) &&
         SQL_SUCCEEDED(odbc::execDirect(stmt, settings_.probeStatement));
}

void ConnectionPool::collectExpired(Clock::time_point now, std::vector<std::unique_ptr<PooledConnection>>& closing) {
  for (auto it = idle_.begin(); it != idle_.end();) {
    IdleList& list = it->second;
    while (!list.empty() && now - list.front()->idleSince_ >= settings_.idleTimeout) {
      closing.push_back(std::move(list.front()));
      list.pop_front();
      --idleCount_;
    }
    it = list.empty() ? idle_.erase(it) : std::next(it);
  }
}

void ConnectionPool::close(std::vector<std::unique_ptr<PooledConnection>>& closing) {
  connectionsClosed_ += closing.size();
  // Closing a connection to a server that does not answer waits on it (the driver takes leave of
  // the server, within its time-outs): such connections are closed apart, so that no call waits for
  // it. An embedded database's connections close at once.
  bool mayWait = std::any_of(closing.begin(), closing.end(), [](const auto& c) { return c->kind() == DatabaseKind::SqlServer; });
  if (mayWait) {
    std::thread([apart = std::move(closing)]() mutable { apart.clear(); }).detach();
  }
  closing.clear();
}

}  // namespace vantel
