// The database visit (database_visit.h): opening through the pool, the statement and its
// parameters, keeping prepared statements on the connection, running them, failures and what they
// leave of the connection, transactions and closing. Reading the rows of a result is in
// database_visit_rows.cpp. Whatever path a visit takes, close (and the destructor) hands the
// connection back to the pool only when nothing may have left it unsound.
#include "database/database_visit.h"

#include "database/odbc_api.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "base/application_folder.h"
#include "base/ascii_text.h"
#include "base/text_encoding.h"
#include "database/call_deadline.h"
#include "database/data_link_cache.h"
#include "database/database_health.h"
#include "database/database_timeouts.h"
#include "database/named_parameters.h"
#include "database/odbc_diagnostics.h"
#include "database/odbc_environment.h"
#include "database/odbc_text.h"
#include "database/schema_check.h"

namespace vantel {
namespace {

// A text parameter is declared this long (SQL Server's longest NVARCHAR short of MAX), so that its
// declaration, and with it the statement prepared on the server, stays the same whatever the text.
constexpr size_t kTextParameterUnits = 4000;
// Fetches made to finish a result that a visit left unread before its statement is kept for the
// next visit; a longer remainder costs the statement instead.
constexpr int kMaxFetchesToFinish = 16;

std::atomic<std::size_t> visitsUnderway{0};

}  // namespace

std::size_t DatabaseVisit::underway() { return visitsUnderway.load(); }

DatabaseVisit::DatabaseVisit() : DatabaseVisit(ConnectionPool::shared()) {}

DatabaseVisit::DatabaseVisit(ConnectionPool& pool) : pool_(&pool) {
  OdbcEnvironment::instance();
  ++visitsUnderway;
}

DatabaseVisit::~DatabaseVisit() {
  close();
  --visitsUnderway;
}

bool DatabaseVisit::open() {
  if (connection_) return true;
  if (CallDeadline::over()) return false;  // the call has no time left to reach the database
  OdbcTarget target;
  try {
    target = dataLinkCache().load(applicationFolder());
  } catch (const DataLinkError& e) {
    DatabaseHealth::shared().unreachable(std::nullopt, "", "", 0, e.what(), false);
    return false;
  }
  if (target.kind == DatabaseKind::SQLite && !addSQLiteFileIdentity(target)) {
    DatabaseHealth::shared().unreachable(target, "", 0, "The database file cannot be opened", false);
    return false;
  }
  connection_ = pool_->take(target);
  std::fill(target.connectionString.begin(), target.connectionString.end(), '\0');
  if (!connection_) return false;
  connectionSound_ = true;
  openedPooled_ = connection_->reused();
  kind_ = target.kind;
  server_ = std::move(target.server);
  catalog_ = std::move(target.catalog);
  // A database this process has not checked yet is checked before the visit's own work.
  checkSchemaOnFirstVisit(*this);
  return true;
}

void DatabaseVisit::setStatement(const std::vector<std::string_view>& lines) {
  leaveStatement();
  PositionalStatement p = toPositional(joinStatementLines(lines));
  statement_ = std::move(p.text);
  positions_.clear();
  parameters_.clear();
  for (auto& name : p.names) {
    const Parameter* known = findParameter(name);
    if (known == nullptr) {
      Parameter& added = parameters_.emplace_back();
      added.name = asciiLower(name);
      known = &added;
    }
    positions_.push_back(static_cast<size_t>(known - parameters_.data()));
  }
}

const DatabaseVisit::Parameter* DatabaseVisit::findParameter(std::string_view name) const {
  for (const auto& p : parameters_) {
    if (equalsIgnoringAsciiCase(p.name, name)) return &p;
  }
  return nullptr;
}

DatabaseVisit::Parameter& DatabaseVisit::parameter(std::string_view name) {
  if (const Parameter* p = findParameter(name)) return parameters_[static_cast<size_t>(p - parameters_.data())];
  throw DatabaseError("Parameter '" + std::string(name) + "' not found");
}

bool DatabaseVisit::hasParameter(std::string_view name) const { return findParameter(name) != nullptr; }

void DatabaseVisit::bindInteger(std::string_view name, std::int32_t value) {
  Parameter& p = parameter(name);
  p.bound = true;
  p.isText = false;
  p.integer = value;
}

void DatabaseVisit::bindText(std::string_view name, std::string_view utf8) {
  Parameter& p = parameter(name);
  p.bound = true;
  p.isText = true;
  p.text = utf8ToUtf16(utf8);
}

void DatabaseVisit::fail(SQLSMALLINT handleType, SQLHANDLE handle) {
  // The first record carries the database's message; any record may tell of a time-out or of a
  // connection that may no longer be sound.
  constexpr SQLSMALLINT kMaxRecords = 8;
  std::optional<std::string> firstMessage;
  std::string firstState;
  long firstNative = 0;
  bool timedOut = false;
  bool lockedOut = true;  // every time-out told is SQLite's wait for another connection's lock
  bool sound = true;
  bool errorTold = false;  // a record other than a warning says what failed
  bool lost = false;
  bool deadlock = false;
  odbc::Diagnostic record;
  for (SQLSMALLINT number = 1; number <= kMaxRecords && odbc::diagnostic(handleType, handle, number, record); ++number) {
    if (!firstMessage) {
      firstMessage = stripDiagnosticPrefixes(record.message);
      firstState = record.state;
      firstNative = record.native;
    }
    if (isTimeout(record.state, record.native, kind_)) {
      timedOut = true;
      lockedOut = lockedOut && isSQLiteLock(record.native, kind_);
    }
    lost = lost || isConnectionLost(record.state);
    if (record.state.substr(0, 2) == "01") continue;  // a warning: it tells nothing of the failure
    errorTold = true;
    if (isDeadlockVictim(record.state, record.native, kind_)) {
      deadlock = true;  // the server rolled the transaction back; the connection goes on
      continue;
    }
    sound = sound && leavesConnectionSound(record.state, record.native, kind_);
  }
  // A failure told only by warnings is of an unknown kind.
  sound = sound && errorTold;
  currentFailed_ = true;
  // A statement that another connection's lock kept out leaves its own connection as it was.
  bool locked = timedOut && lockedOut;
  if (!firstMessage || (timedOut && !locked) || !sound) connectionSound_ = false;
  // A connection that waited in the pool and now fails other than by a statement's own fault or a
  // time-out broke while it waited: some drivers tell a connection the server dropped only as an
  // unexpected end of its data, under a warning and a general state.
  if (!timedOut && !sound && connection_ && (lost || openedPooled_ || connectionDead(connection_->handle()))) {
    connectionSound_ = false;
    pool_->discardIdle(connection_->key());
    std::string message = firstMessage.value_or("The connection to the database was lost");
    DatabaseHealth::shared().unreachable(kind_, server_, firstState, firstNative, message, false);
    throw DatabaseConnectionLost(message);
  }
  if (firstMessage && timedOut && !locked)
    DatabaseHealth::shared().unreachable(kind_, server_, firstState, firstNative, *firstMessage, true);
  if (!firstMessage) throw DatabaseError("Unspecified database error");
  if (locked) throw DatabaseLocked(*firstMessage);
  if (deadlock && !timedOut) throw DatabaseDeadlock(*firstMessage);
  if (timedOut) throw DatabaseTimeout(*firstMessage);
  throw DatabaseError(*firstMessage);
}

void DatabaseVisit::leaveStatement() {
  eof_ = true;
  PreparedStatement* statement = current_;
  current_ = nullptr;
  if (statement == nullptr) return;
  bool reusable = !currentFailed_ && connectionSound_;
  currentFailed_ = false;
  // The SQLite driver lets go of a statement without parameters, and of the read lock it holds on
  // the database, only once its result has been read to the end: closing the cursor leaves both,
  // and the next execution would go on where this one stopped. A statement is kept for the next
  // visit with its result finished, or not at all.
  for (int fetches = 0; reusable && resultPending_; ++fetches) {
    SQLRETURN rc = fetches < kMaxFetchesToFinish ? SQLFetch(statement->handle) : SQL_ERROR;
    if (rc == SQL_NO_DATA) resultPending_ = false;
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) reusable = false;
  }
  resultPending_ = false;
  // Its parameters stay bound (see bindParameters).
  if (reusable) reusable = SQL_SUCCEEDED(SQLFreeStmt(statement->handle, SQL_CLOSE));
  if (!reusable) connection_->forgetStatement(*statement);  // freeing the handle closes all it holds
}

std::unique_ptr<PreparedStatement> DatabaseVisit::newStatement() {
  SQLHSTMT handle = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection_->handle(), &handle))) {
    fail(SQL_HANDLE_DBC, connection_->handle());
  }
  auto statement = std::make_unique<PreparedStatement>(handle);
  // Every statement gives up after the call time-out, or what the call has left; the attribute stays
  // with a kept handle, and what it was set to is kept beside it (fitTimeoutToCall). (The SQLite
  // driver ignores it; its busy time-out bounds its waits.)
  auto seconds = static_cast<SQLULEN>(CallDeadline::leftInWholeSeconds(kDatabaseCallTimeout).count());
  if (!SQL_SUCCEEDED(SQLSetStmtAttr(handle, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), SQL_IS_UINTEGER))) {
    fail(SQL_HANDLE_STMT, handle);
  }
  statement->queryTimeout = seconds;
  return statement;
}

void DatabaseVisit::checkSchemaVersion() {
  PooledConnection::SchemaVersion& version = connection_->schemaVersion;
  if (!version.reader) {
    auto reader = newStatement();
    SQLHSTMT handle = reader->handle;
    if (!SQL_SUCCEEDED(odbc::prepare(handle, "PRAGMA schema_version")) ||
        !SQL_SUCCEEDED(SQLBindCol(handle, 1, SQL_C_SBIGINT, &version.value, 0, &version.indicator))) {
      fail(SQL_HANDLE_STMT, handle);
    }
    version.reader = std::move(reader);
  }
  SQLHSTMT handle = version.reader->handle;
  // Read to the end, so that the statement lets go of the database (see leaveStatement).
  bool read = SQL_SUCCEEDED(SQLExecute(handle)) && SQL_SUCCEEDED(SQLFetch(handle)) && SQLFetch(handle) == SQL_NO_DATA &&
              SQL_SUCCEEDED(SQLFreeStmt(handle, SQL_CLOSE));
  if (!read) {
    auto broken = std::move(version.reader);  // freed once its diagnostics are read
    fail(SQL_HANDLE_STMT, broken->handle);
  }
  if (version.value != version.statementsPreparedUnder) {
    connection_->forgetStatements();
    // Preparing describes a result from the schema as the connection last loaded it (and the
    // driver trusts that description even when it no longer holds); running a statement that
    // reads a table makes the connection load the schema afresh first.
    auto refresh = newStatement();
    if (!SQL_SUCCEEDED(odbc::execDirect(refresh->handle, "SELECT count(*) FROM sqlite_master")) || !SQL_SUCCEEDED(SQLFetch(refresh->handle))) {
      fail(SQL_HANDLE_STMT, refresh->handle);
    }
    version.statementsPreparedUnder = version.value;
  }
}

PreparedStatement& DatabaseVisit::preparedStatement() {
  // A transaction's first statement runs under the version read as the transaction began: read
  // there, it would take a read lock that SQLite cannot turn into a write lock while another
  // connection writes, and the transaction's first write would fail at once instead of waiting its
  // turn. Later statements check again: the transaction may have changed the schema itself.
  if (kind_ == DatabaseKind::SQLite && (!inTransaction_ || transactionUnderway_)) checkSchemaVersion();
  if (PreparedStatement* kept = connection_->findStatement(statement_)) return *kept;
  auto statement = newStatement();
  if (!SQL_SUCCEEDED(odbc::prepare(statement->handle, statement_))) {
    fail(SQL_HANDLE_STMT, statement->handle);
  }
  pool_->countPreparedStatement();
  return connection_->keepStatement(statement_, std::move(statement));
}

void DatabaseVisit::execute() {
  if (!connection_) throw DatabaseError("The connection is not open");
  leaveStatement();
  for (size_t position : positions_) {
    const Parameter& p = parameters_[position];
    if (!p.bound) throw DatabaseError("No value given for parameter '" + p.name + "'");
  }
  giveUpWhenOutOfTime();
  current_ = &preparedStatement();
  currentFailed_ = false;
  SQLHSTMT handle = current_->handle;
  bindParameters(*current_);
  fitTimeoutToCall(*current_);
  transactionUnderway_ = inTransaction_;
  SQLRETURN rc = SQLExecute(handle);
  if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, handle);
  DatabaseHealth::shared().answered(kind_, server_);
  SQLSMALLINT count = 0;
  if (SQL_SUCCEEDED(SQLNumResultCols(handle, &count)) && count > 0) {
    resultPending_ = true;  // rows to read
    return;
  }
  // Statements of a batch after the first report their errors as they are reached.
  for (;;) {
    rc = SQLMoreResults(handle);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, handle);
    if (SQL_SUCCEEDED(SQLNumResultCols(handle, &count)) && count > 0) {
      resultPending_ = true;
      return;
    }
  }
}

void DatabaseVisit::giveUpWhenOutOfTime() const {
  // Nothing was sent: the connection stays sound, and an open transaction is rolled back at close.
  if (CallDeadline::over()) throw DatabaseTimeout("The call ran out of time before the database answered");
}

void DatabaseVisit::fitTimeoutToCall(PreparedStatement& statement) {
  // The SQLite driver ignores the attribute; its busy time-out bounds its waits.
  if (kind_ == DatabaseKind::SQLite) return;
  auto seconds = static_cast<SQLULEN>(CallDeadline::leftInWholeSeconds(kDatabaseCallTimeout).count());
  if (seconds == statement.queryTimeout) return;
  if (!SQL_SUCCEEDED(SQLSetStmtAttr(statement.handle, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds),
                                    SQL_IS_UINTEGER))) {
    fail(SQL_HANDLE_STMT, statement.handle);
  }
  statement.queryTimeout = seconds;
}

void DatabaseVisit::bindParameters(PreparedStatement& statement) {
  std::vector<PreparedStatement::BoundParameter>& bound = statement.parameters;
  if (bound.size() != positions_.size()) bound.assign(positions_.size(), {});
  for (SQLUSMALLINT i = 0; i < positions_.size(); ++i) {
    const Parameter& p = parameters_[positions_[i]];
    PreparedStatement::BoundParameter& b = bound[i];
    // Bound again only when its kind changes or a text outgrows its buffer.
    bool bind = !b.bound;
    if (p.isText) {
      if (!b.isText || p.text.size() > b.text.size()) {
        b.isText = true;
        b.text.assign(std::max(kTextParameterUnits, p.text.size()), u'\0');
        bind = true;
      }
      std::copy(p.text.begin(), p.text.end(), b.text.begin());
      // An empty text is a text of length 0, never NULL.
      b.indicator = static_cast<SQLLEN>(p.text.size() * sizeof(char16_t));
    } else {
      if (b.isText) {
        b = PreparedStatement::BoundParameter{};
        bind = true;
      }
      b.integer = p.integer;
      b.indicator = 0;
    }
    if (!bind) continue;
    SQLRETURN rc =
        b.isText ? SQLBindParameter(statement.handle, i + 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, b.text.size(), 0,
                                    b.text.data(), static_cast<SQLLEN>(b.text.size() * sizeof(char16_t)), &b.indicator)
                 : SQLBindParameter(statement.handle, i + 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b.integer,
                                    0, &b.indicator);
    if (!SQL_SUCCEEDED(rc)) {
      bound.clear();  // bound afresh next time
      fail(SQL_HANDLE_STMT, statement.handle);
    }
    b.bound = true;
  }
}

void DatabaseVisit::beginTransaction() {
  if (!connection_) throw DatabaseError("The connection is not open");
  if (kind_ == DatabaseKind::SQLite) checkSchemaVersion();
  if (!SQL_SUCCEEDED(SQLSetConnectAttr(connection_->handle(), SQL_ATTR_AUTOCOMMIT,
                                       reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER))) {
    fail(SQL_HANDLE_DBC, connection_->handle());
  }
  inTransaction_ = true;
  transactionUnderway_ = false;
}

void DatabaseVisit::endTransaction(bool commitWork) {
  if (!inTransaction_) return;
  leaveStatement();
  // Work that would be committed after the call's answer was due is rolled back instead: the
  // waiter has been told that it failed.
  if (commitWork) giveUpWhenOutOfTime();
  SQLHDBC dbc = connection_->handle();
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, commitWork ? SQL_COMMIT : SQL_ROLLBACK);
  inTransaction_ = false;
  // A rollback that finds no transaction open any more has nothing to undo: the server ended it
  // already (a deadlock's victim, an error that aborts the transaction). The connection is sound.
  odbc::Diagnostic record;
  if (!SQL_SUCCEEDED(rc) && !commitWork && odbc::diagnostic(SQL_HANDLE_DBC, dbc, 1, record) &&
      isNoTransactionToEnd(record.state)) {
    rc = SQL_SUCCESS;
  }
  // A transaction that may still be open, or a connection left out of autocommit, would carry this
  // visit's work to the next: such a connection is closed instead.
  if (!SQL_SUCCEEDED(rc)) {
    connectionSound_ = false;
    fail(SQL_HANDLE_DBC, dbc);
  }
  if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                                       SQL_IS_UINTEGER))) {
    connectionSound_ = false;
    fail(SQL_HANDLE_DBC, dbc);
  }
}

void DatabaseVisit::commit() { endTransaction(true); }
void DatabaseVisit::rollback() { endTransaction(false); }

void DatabaseVisit::close() {
  if (!connection_) return;
  leaveStatement();
  // Nothing of this visit may reach the next user of the connection.
  if (inTransaction_) {
    try {
      rollback();
    } catch (const DatabaseError&) {
      connectionSound_ = false;
    }
  }
  if (connectionSound_) {
    pool_->giveBack(std::move(connection_));
  } else {
    pool_->discard(std::move(connection_));
  }
}

}  // namespace vantel
