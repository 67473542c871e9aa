#include "database/database_visit.h"

#include "database/odbc_api.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>

#include "base/application_folder.h"
#include "base/ascii_text.h"
#include "base/file_identity.h"
#include "base/text_encoding.h"
#include "database/call_deadline.h"
#include "database/database_health.h"
#include "database/database_timeouts.h"
#include "database/named_parameters.h"
#include "database/odbc_environment.h"
#include "database/odbc_text.h"
#include "database/regional_settings.h"

namespace vantel {
namespace {

// For the embedded database: the file must exist (the driver would otherwise create an empty one),
// and a file replaced under the same name must not be served by a pooled connection to the old one,
// so its identity becomes part of the connection string (the driver ignores the extra key).
// The data-link file is looked at by every visit. Reading and mapping it costs four system calls and
// a parse, so the mapping is kept while the file's identity (file_identity.h) stays exactly as it
// was. A file changed in the last moments is always read again.
class DataLinkCache {
 public:
  OdbcTarget load(const std::filesystem::path& folder) {
    std::filesystem::path file = folder / kDataLinkFileName;
    const std::vector<std::string>& drivers = OdbcEnvironment::instance().installedDrivers();
    std::optional<FileIdentity> identity = fileIdentityOf(file);
    if (!identity) return loadDataLink(file, folder, drivers);  // throws as it should
    {
      std::lock_guard lock(mutex_);
      if (kept_ && keptFile_ == file && keptIdentity_ == *identity) return *kept_;
    }
    OdbcTarget target = loadDataLink(file, folder, drivers);
    if (fileIdentitySettled(*identity)) {
      std::lock_guard lock(mutex_);
      kept_ = target;
      keptFile_ = file;
      keptIdentity_ = *identity;
    }
    return target;
  }

 private:
  std::mutex mutex_;
  std::optional<OdbcTarget> kept_;
  std::filesystem::path keptFile_;
  FileIdentity keptIdentity_{};
};

DataLinkCache& dataLinkCache() {
  static DataLinkCache* cache = new DataLinkCache;  // used by visits until the process ends
  return *cache;
}

bool addSQLiteFileIdentity(OdbcTarget& target) {
  std::optional<FileIdentity> identity = fileIdentityOf(target.sqliteFile);
  if (!identity || !identity->regular) return false;
  target.connectionString += "FileId=" + std::to_string(identity->device) + "-" + std::to_string(identity->file) + ";";
  return true;
}

// "-.5" / "12.5000" / "+3" as the driver writes a decimal -> a plain decimal text, into `out`.
void normalizeDecimal(std::string_view raw, std::string& out) {
  for (char c : raw) {
    if (c != ' ') out += c;
  }
  if (auto comma = out.find(','); comma != std::string::npos) out[comma] = '.';
  size_t sign = (!out.empty() && (out[0] == '-' || out[0] == '+')) ? 1 : 0;
  if (sign < out.size() && out[sign] == '.') out.insert(sign, 1, '0');
}

constexpr SQLINTEGER kSQLiteBusy = 5;  // SQLite's result code for a database locked by another connection

// Whether a diagnostic record tells of SQLite's busy time-out run out: another connection held a
// lock on the database.
bool isSQLiteLock(SQLINTEGER native, DatabaseKind kind) { return kind == DatabaseKind::SQLite && (native & 0xFF) == kSQLiteBusy; }

// Whether a diagnostic record says that the database kept the call waiting too long: a login,
// connection or statement time-out, or SQLite's busy time-out run out.
bool isTimeout(std::string_view state, SQLINTEGER native, DatabaseKind kind) {
  return odbc::isTimeoutState(state) || isSQLiteLock(native, kind);
}

// Whether a diagnostic record tells of a connection that broke: the communication-link states.
bool isConnectionLost(std::string_view state) { return state.substr(0, 2) == "08"; }

// Whether the driver knows the connection to be dead (some drivers report a broken link under a
// general state, with the link's own record missing).
bool connectionDead(SQLHDBC dbc) {
  SQLUINTEGER dead = SQL_CD_FALSE;
  return SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)) &&
         dead == SQL_CD_TRUE;
}

// Whether a diagnostic record tells of a failure of the statement alone, after which the connection
// is as sound as before: a warning, a data error, a broken constraint, a syntax or access error, or
// SQLite's own errors of the same kinds. Anything else (a lost connection, a time-out, a cancelled
// call, a failure inside the driver) may have left the connection unusable.
bool leavesConnectionSound(std::string_view state, SQLINTEGER native, DatabaseKind kind) {
  std::string_view category = state.substr(0, 2);
  if (category == "01" || category == "21" || category == "22" || category == "23" || category == "42") return true;
  if (kind != DatabaseKind::SQLite || (state != "HY000" && state != "S1000") || native <= 0) return false;
  switch (native & 0xFF) {
    case 1:   // SQLITE_ERROR: an unknown table or column, a syntax error
    case 18:  // SQLITE_TOOBIG
    case 19:  // SQLITE_CONSTRAINT
    case 20:  // SQLITE_MISMATCH
    case 25:  // SQLITE_RANGE
      return true;
    default:
      return false;
  }
}

constexpr SQLULEN kRowsPerBlock = 64;
// A text parameter is declared this long (SQL Server's longest NVARCHAR short of MAX), so that its
// declaration, and with it the statement prepared on the server, stays the same whatever the text.
constexpr size_t kTextParameterUnits = 4000;
constexpr size_t kNumberTextWidth = 512;  // a number as text, or what SQLite keeps in a numeric column
// Fetches made to finish a result that a visit left unread before its statement is kept for the
// next visit; a longer remainder costs the statement instead.
constexpr int kMaxFetchesToFinish = 16;

bool isNumericType(SQLSMALLINT type) {
  switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return true;
    default:
      return false;
  }
}

// An SQLite value written as text (up to its first NUL character): an integer, a floating-point
// number, or text after all.
void setSQLiteValue(FieldValue& field, std::string_view text) {
  std::int64_t integer = 0;
  if (parseWholeInteger(text, integer)) {
    field.setInteger(integer);
    return;
  }
  if (!text.empty() && text.front() != '\0') {
    char number[kNumberTextWidth];  // strtod reads a C string
    size_t length = std::min(text.size(), sizeof number - 1);
    std::memcpy(number, text.data(), length);
    number[length] = '\0';
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(number, &end);
    if (*end == '\0' && errno == 0) {
      field.setFloat(value);
      return;
    }
  }
  field.setText(text.substr(0, text.find('\0')));
}

// The text a driver wrote into a character buffer of `size` bytes: no longer than the length it
// reported, nor than the buffer without its terminating NUL character.
std::string_view writtenText(const char* buffer, size_t size, SQLLEN length) {
  size_t most = size - 1;
  if (length != SQL_NO_TOTAL && length >= 0 && static_cast<size_t>(length) < most) most = static_cast<size_t>(length);
  return std::string_view(buffer, most);
}

}  // namespace

std::string stripDiagnosticPrefixes(std::string_view message) {
  while (!message.empty() && message.front() == '[') {
    auto close = message.find(']');
    if (close == std::string_view::npos) break;
    message.remove_prefix(close + 1);
  }
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.remove_suffix(1);
  return std::string(message);
}

namespace {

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

void DatabaseVisit::openQuery() {
  execute();
  // A batch may yield row counts before its rows: move to the first result that has columns.
  SQLHSTMT handle = current_->handle;
  SQLSMALLINT count = 0;
  for (;;) {
    if (!SQL_SUCCEEDED(SQLNumResultCols(handle, &count))) fail(SQL_HANDLE_STMT, handle);
    if (count > 0) break;
    SQLRETURN rc = SQLMoreResults(handle);
    if (rc == SQL_NO_DATA) throw DatabaseError("The statement returned no result set");
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, handle);
  }
  resultPending_ = true;
  bindResult(describeColumns());
  next();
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

bool DatabaseVisit::describeColumns() {
  PreparedStatement& s = *current_;
  SQLSMALLINT count = 0;
  SQLNumResultCols(s.handle, &count);
  bool changed = s.columns.size() != static_cast<size_t>(count);
  if (changed) s.columns.resize(static_cast<size_t>(count));
  for (SQLSMALLINT c = 1; c <= count; ++c) {
    SQLSMALLINT type = 0;
    if (!SQL_SUCCEEDED(odbc::describeColumn(s.handle, c, columnName_, type))) fail(SQL_HANDLE_STMT, s.handle);
    PreparedStatement::Column& column = s.columns[static_cast<size_t>(c - 1)];
    std::string_view described(columnName_);
    if (column.type != type || !equalsIgnoringAsciiCase(column.name, described)) {
      column = PreparedStatement::Column{asciiLower(described), type};
      changed = true;
    }
  }
  return changed;
}

void DatabaseVisit::bindResult(bool layoutChanged) {
  PreparedStatement& s = *current_;
  rowInBlock_ = 0;
  s.rowsInBlock = 0;
  bool numeric = !s.columns.empty() && std::all_of(s.columns.begin(), s.columns.end(), [](const auto& c) {
    return isNumericType(c.type);
  });
  // The same columns as at the statement's last execution: its buffers are bound already.
  if (!layoutChanged && numeric == !s.bound.empty()) return;
  if (!s.bound.empty()) {
    s.bound.clear();
    if (!SQL_SUCCEEDED(SQLFreeStmt(s.handle, SQL_UNBIND)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(s.handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(s.handle, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0))) {
      fail(SQL_HANDLE_STMT, s.handle);
    }
  }
  if (!numeric) return;
  SQLULEN rows = kRowsPerBlock;
  if (!SQL_SUCCEEDED(SQLSetStmtAttr(s.handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)) ||
      !SQL_SUCCEEDED(SQLSetStmtAttr(s.handle, SQL_ATTR_ROWS_FETCHED_PTR, &s.rowsInBlock, 0))) {
    SQLSetStmtAttr(s.handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
    return;
  }
  s.bound.resize(s.columns.size());
  for (size_t i = 0; i < s.columns.size(); ++i) {
    PreparedStatement::BoundColumn& b = s.bound[i];
    SQLSMALLINT type = s.columns[i].type;
    if (kind_ == DatabaseKind::SQLite || type == SQL_DECIMAL || type == SQL_NUMERIC) {
      b.cType = SQL_C_CHAR;  // SQLite: each value's own type is told by its text
      b.width = kNumberTextWidth;
    } else if (type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE) {
      b.cType = SQL_C_DOUBLE;
      b.width = sizeof(double);
    } else {
      b.cType = SQL_C_SBIGINT;
      b.width = sizeof(SQLBIGINT);
    }
    b.data.assign(b.width * rows, 0);
    b.indicators.assign(rows, 0);
    if (!SQL_SUCCEEDED(SQLBindCol(s.handle, static_cast<SQLUSMALLINT>(i + 1), b.cType, b.data.data(),
                                  static_cast<SQLLEN>(b.width), b.indicators.data()))) {
      fail(SQL_HANDLE_STMT, s.handle);
    }
  }
}

void DatabaseVisit::next() {
  if (current_ == nullptr || current_->columns.empty() || !resultPending_) {
    eof_ = true;
    return;
  }
  PreparedStatement& s = *current_;
  if (!s.bound.empty() && rowInBlock_ + 1 < s.rowsInBlock) {
    ++rowInBlock_;
    takeBoundRow();
    return;
  }
  SQLRETURN rc = SQLFetch(s.handle);
  if (rc == SQL_NO_DATA) resultPending_ = false;
  if (rc == SQL_NO_DATA || (!s.bound.empty() && SQL_SUCCEEDED(rc) && s.rowsInBlock == 0)) {
    eof_ = true;
    return;
  }
  if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, s.handle);
  eof_ = false;
  if (s.bound.empty()) {
    fetchRow();
  } else {
    rowInBlock_ = 0;
    takeBoundRow();
  }
}

void DatabaseVisit::takeBoundRow() {
  const PreparedStatement& s = *current_;
  row_.resize(s.columns.size());
  for (size_t i = 0; i < s.bound.size(); ++i) {
    const PreparedStatement::BoundColumn& b = s.bound[i];
    FieldValue& field = row_[i];
    SQLLEN ind = b.indicators[rowInBlock_];
    if (ind == SQL_NULL_DATA) {
      field.setNull();
      continue;
    }
    const char* cell = b.data.data() + rowInBlock_ * b.width;
    if (b.cType == SQL_C_SBIGINT) {
      SQLBIGINT v;
      std::memcpy(&v, cell, sizeof v);
      field.setInteger(v);
    } else if (b.cType == SQL_C_DOUBLE) {
      double v;
      std::memcpy(&v, cell, sizeof v);
      field.setFloat(v);
    } else if (kind_ == DatabaseKind::SQLite) {
      setSQLiteValue(field, writtenText(cell, b.width, ind));
    } else {
      normalizeDecimal(writtenText(cell, b.width, ind), field.setTextKind(FieldValue::Kind::Exact));
    }
  }
}

void DatabaseVisit::fetchRow() {
  const PreparedStatement& s = *current_;
  row_.resize(s.columns.size());
  for (size_t i = 0; i < s.columns.size(); ++i) {
    auto c = static_cast<SQLUSMALLINT>(i + 1);
    FieldValue& field = row_[i];
    field.setNull();
    SQLLEN ind = 0;
    SQLRETURN rc;
    if (kind_ == DatabaseKind::SQLite && isNumericType(s.columns[i].type)) {
      // SQLite types each value, not each column (the driver guesses a column's type from its
      // first value): read the value as text and take its own type.
      char v[kNumberTextWidth] = {0};
      rc = SQLGetData(s.handle, c, SQL_C_CHAR, v, sizeof v, &ind);
      if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, s.handle);
      if (ind != SQL_NULL_DATA) setSQLiteValue(field, std::string_view(v, strnlen(v, sizeof v)));
      continue;
    }
    switch (s.columns[i].type) {
      case SQL_BIT:
      case SQL_TINYINT:
      case SQL_SMALLINT:
      case SQL_INTEGER:
      case SQL_BIGINT: {
        SQLBIGINT v = 0;
        rc = SQLGetData(s.handle, c, SQL_C_SBIGINT, &v, sizeof v, &ind);
        if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) field.setInteger(v);
        break;
      }
      case SQL_REAL:
      case SQL_FLOAT:
      case SQL_DOUBLE: {
        double v = 0;
        rc = SQLGetData(s.handle, c, SQL_C_DOUBLE, &v, sizeof v, &ind);
        if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) field.setFloat(v);
        break;
      }
      case SQL_DECIMAL:
      case SQL_NUMERIC: {
        char v[128] = {0};
        rc = SQLGetData(s.handle, c, SQL_C_CHAR, v, sizeof v, &ind);
        if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) {
          normalizeDecimal(std::string_view(v, strnlen(v, sizeof v)), field.setTextKind(FieldValue::Kind::Exact));
        }
        break;
      }
      default: {
        wideText_.clear();
        char16_t buffer[1024];
        for (;;) {
          rc = SQLGetData(s.handle, c, SQL_C_WCHAR, buffer, sizeof buffer, &ind);
          if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) break;
          size_t units = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) >= sizeof buffer)
                             ? sizeof buffer / sizeof(char16_t) - 1
                             : static_cast<size_t>(ind) / sizeof(char16_t);
          wideText_.append(buffer, units);
          if (rc == SQL_SUCCESS) break;
        }
        if (rc == SQL_NO_DATA) rc = SQL_SUCCESS;
        if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) {
          utf16ToUtf8(wideText_, field.setTextKind(FieldValue::Kind::Text));
        }
        break;
      }
    }
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, s.handle);
  }
}

const std::vector<PreparedStatement::Column>& DatabaseVisit::columns() const {
  static const std::vector<PreparedStatement::Column> none;
  return current_ != nullptr ? current_->columns : none;
}

bool DatabaseVisit::hasColumn(std::string_view name) const {
  const auto& all = columns();
  return std::any_of(all.begin(), all.end(), [&](const auto& c) { return equalsIgnoringAsciiCase(c.name, name); });
}

const FieldValue& DatabaseVisit::field(std::string_view name) const {
  const auto& all = columns();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].name.size() == name.size() && equalsIgnoringAsciiCase(all[i].name, name)) {
      if (eof_ || i >= row_.size()) throw DatabaseError("No current row");
      return row_[i];
    }
  }
  throw DatabaseError("Field '" + std::string(name) + "' not found");
}

std::string DatabaseVisit::asText(std::string_view name) const {
  return fieldAsText(field(name), hostRegionalSettings());
}
std::int32_t DatabaseVisit::asInteger(std::string_view name) const { return fieldAsInteger(field(name)); }
double DatabaseVisit::asFloat(std::string_view name) const { return fieldAsFloat(field(name), hostRegionalSettings()); }
Currency DatabaseVisit::asCurrency(std::string_view name) const {
  return fieldAsCurrency(field(name), hostRegionalSettings());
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
