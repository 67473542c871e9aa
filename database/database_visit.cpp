#include "database/database_visit.h"

#include <sqlext.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "database/application_folder.h"
#include "database/ascii_text.h"
#include "database/database_timeouts.h"
#include "database/named_parameters.h"
#include "database/odbc_environment.h"
#include "database/regional_settings.h"
#include "database/text_encoding.h"

namespace vantel {
namespace {

// For the embedded database: the file must exist (the driver would otherwise create an empty one),
// and a file replaced under the same name must not be served by a pooled connection to the old one,
// so its identity becomes part of the connection string (the driver ignores the extra key).
bool addSQLiteFileIdentity(OdbcTarget& target) {
  struct stat st {};
  if (::stat(target.sqliteFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  target.connectionString += "FileId=" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ";";
  return true;
}

// "-.5" / "12.5000" / "+3" as the driver writes a decimal -> a plain decimal text.
std::string normalizeDecimal(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  if (auto comma = s.find(','); comma != std::string::npos) s[comma] = '.';
  size_t sign = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  if (sign >= s.size() || s[sign] != '.') return s;
  std::string out(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(sign));
  out += '0';
  out.append(s, sign, std::string::npos);
  return out;
}

// The call time-out in whole seconds, as the ODBC time-out attributes take it.
SQLPOINTER callTimeoutSeconds() {
  return reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kDatabaseCallTimeout.count()));
}

constexpr SQLINTEGER kSQLiteBusy = 5;  // SQLite's result code for a database locked by another connection

// Whether a diagnostic record says that the database kept the call waiting too long: a login,
// connection or statement time-out, or SQLite's busy time-out run out.
bool isTimeout(std::string_view state, SQLINTEGER native, DatabaseKind kind) {
  if (state == "HYT00" || state == "HYT01" || state == "S1T00") return true;
  return kind == DatabaseKind::SQLite && (native & 0xFF) == kSQLiteBusy;
}

constexpr SQLULEN kRowsPerBlock = 64;
constexpr size_t kNumberTextWidth = 512;  // a number as text, or what SQLite keeps in a numeric column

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

// An SQLite value written as text: an integer, a floating-point number, or text after all.
FieldValue classifySQLiteValue(const char* text) {
  char* end = nullptr;
  errno = 0;
  long long integer = std::strtoll(text, &end, 10);
  if (*text != '\0' && *end == '\0' && errno == 0) return FieldValue::ofInteger(integer);
  errno = 0;
  double number = std::strtod(text, &end);
  if (*text != '\0' && *end == '\0' && errno == 0) return FieldValue::ofFloat(number);
  return FieldValue::ofText(text);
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

DatabaseVisit::DatabaseVisit() : dbc_(OdbcEnvironment::instance().takeConnectionHandle()) {}

DatabaseVisit::~DatabaseVisit() { close(); }

bool DatabaseVisit::open() {
  if (connected_) return true;
  OdbcTarget target;
  try {
    auto folder = applicationFolder();
    target = loadDataLink(folder / kDataLinkFileName, folder, OdbcEnvironment::instance().installedDrivers());
  } catch (const DataLinkError&) {
    return false;
  }
  if (target.kind == DatabaseKind::SQLite && !addSQLiteFileIdentity(target)) return false;

  // Logging in gives up after the call time-out: a server that cannot be reached or that accepts
  // the connection and never answers makes this a failure to open like any other. (SQLite's waits
  // are bounded by its busy time-out, which travels in the connection string.)
  for (SQLINTEGER attribute : {SQL_ATTR_LOGIN_TIMEOUT, SQL_ATTR_CONNECTION_TIMEOUT}) {
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, attribute, callTimeoutSeconds(), SQL_IS_UINTEGER))) return false;
  }
  SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(target.connectionString.data()),
                                  static_cast<SQLSMALLINT>(target.connectionString.size()), nullptr, 0, nullptr,
                                  SQL_DRIVER_NOPROMPT);
  std::fill(target.connectionString.begin(), target.connectionString.end(), '\0');
  if (!SQL_SUCCEEDED(rc)) return false;
  connected_ = true;
  kind_ = target.kind;
  return true;
}

void DatabaseVisit::setStatement(const std::vector<std::string_view>& lines) {
  releaseStatement();
  PositionalStatement p = toPositional(joinStatementLines(lines));
  statement_ = std::move(p.text);
  positionNames_.clear();
  parameters_.clear();
  for (auto& name : p.names) {
    std::string l = asciiLower(name);
    positionNames_.push_back(l);
    if (std::none_of(parameters_.begin(), parameters_.end(), [&](const Parameter& q) { return q.name == l; })) {
      Parameter p;
      p.name = l;
      parameters_.push_back(std::move(p));
    }
  }
}

DatabaseVisit::Parameter& DatabaseVisit::parameter(std::string_view name) {
  std::string l = asciiLower(name);
  for (auto& p : parameters_) {
    if (p.name == l) return p;
  }
  throw DatabaseError("Parameter '" + std::string(name) + "' not found");
}

bool DatabaseVisit::hasParameter(std::string_view name) const {
  std::string l = asciiLower(name);
  return std::any_of(parameters_.begin(), parameters_.end(), [&](const Parameter& p) { return p.name == l; });
}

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

void DatabaseVisit::fail(SQLSMALLINT handleType, SQLHANDLE handle) const {
  // The first record carries the database's message; any record may tell of a time-out.
  constexpr SQLSMALLINT kMaxRecords = 8;
  std::optional<std::string> firstMessage;
  bool timedOut = false;
  std::vector<SQLCHAR> message(SQL_MAX_MESSAGE_LENGTH + 1);
  for (SQLSMALLINT record = 1; record <= kMaxRecords; ++record) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::fill(message.begin(), message.end(), 0);
    if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, record, state, &native, message.data(),
                                     static_cast<SQLSMALLINT>(message.size()), &length))) {
      break;
    }
    if (!firstMessage) firstMessage = stripDiagnosticPrefixes(reinterpret_cast<const char*>(message.data()));
    timedOut = timedOut || isTimeout(reinterpret_cast<const char*>(state), native, kind_);
  }
  if (!firstMessage) throw DatabaseError("Unspecified database error");
  if (timedOut) throw DatabaseTimeout(*firstMessage);
  throw DatabaseError(*firstMessage);
}

void DatabaseVisit::releaseStatement() {
  bound_.clear();
  if (stmt_ != SQL_NULL_HSTMT) {
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    stmt_ = SQL_NULL_HSTMT;
  }
  columns_.clear();
  row_.clear();
  eof_ = true;
}

void DatabaseVisit::openQuery() {
  execute();
  // A batch may yield row counts before its rows: move to the first result that has columns.
  SQLSMALLINT count = 0;
  for (;;) {
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &count))) fail(SQL_HANDLE_STMT, stmt_);
    if (count > 0) break;
    SQLRETURN rc = SQLMoreResults(stmt_);
    if (rc == SQL_NO_DATA) throw DatabaseError("The statement returned no result set");
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt_);
  }
  describeColumns();
  bindNumericResult();
  next();
}

void DatabaseVisit::execute() {
  if (!connected_) throw DatabaseError("The connection is not open");
  if (stmt_ != SQL_NULL_HSTMT) {
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    if (!bound_.empty()) {
      SQLFreeStmt(stmt_, SQL_UNBIND);
      SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
      SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
      bound_.clear();
    }
  } else {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_))) fail(SQL_HANDLE_DBC, dbc_);
    // Every statement of the visit gives up after the call time-out. A new statement handle per
    // visit: a pooled connection gets its time-out like a fresh one. (The SQLite driver ignores
    // it; its busy time-out bounds its waits.)
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, callTimeoutSeconds(), SQL_IS_UINTEGER))) {
      fail(SQL_HANDLE_STMT, stmt_);
    }
  }
  columns_.clear();
  row_.clear();
  eof_ = true;
  for (SQLUSMALLINT i = 0; i < positionNames_.size(); ++i) {
    Parameter& p = parameter(positionNames_[i]);
    if (!p.bound) throw DatabaseError("No value given for parameter '" + p.name + "'");
    SQLRETURN rc;
    if (p.isText) {
      // Sized to the text; an empty text is a text of length 0, never NULL.
      p.indicator = static_cast<SQLLEN>(p.text.size() * sizeof(char16_t));
      rc = SQLBindParameter(stmt_, i + 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                            std::max<SQLULEN>(1, p.text.size()), 0, p.text.data(), p.indicator, &p.indicator);
    } else {
      p.indicator = 0;
      rc = SQLBindParameter(stmt_, i + 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &p.integer, 0, &p.indicator);
    }
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt_);
  }
  SQLRETURN rc = SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(statement_.data()),
                               static_cast<SQLINTEGER>(statement_.size()));
  if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt_);
  SQLSMALLINT count = 0;
  if (SQL_SUCCEEDED(SQLNumResultCols(stmt_, &count)) && count > 0) return;  // rows to read
  // Statements of a batch after the first report their errors as they are reached.
  for (;;) {
    rc = SQLMoreResults(stmt_);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt_);
    if (SQL_SUCCEEDED(SQLNumResultCols(stmt_, &count)) && count > 0) return;
  }
}

void DatabaseVisit::describeColumns() {
  SQLSMALLINT count = 0;
  SQLNumResultCols(stmt_, &count);
  columns_.resize(static_cast<size_t>(count));
  for (SQLSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLDescribeCol(stmt_, c, name, sizeof name, &nameLen, &type, &size, &digits, &nullable))) {
      fail(SQL_HANDLE_STMT, stmt_);
    }
    columns_[static_cast<size_t>(c - 1)] = Column{asciiLower(reinterpret_cast<char*>(name)), type};
  }
}

void DatabaseVisit::bindNumericResult() {
  bound_.clear();
  rowsInBlock_ = rowInBlock_ = 0;
  if (columns_.empty() ||
      !std::all_of(columns_.begin(), columns_.end(), [](const Column& c) { return isNumericType(c.type); })) {
    return;
  }
  SQLULEN rows = kRowsPerBlock;
  if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)) ||
      !SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &rowsInBlock_, 0))) {
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
    return;
  }
  bound_.resize(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i) {
    BoundColumn& b = bound_[i];
    SQLSMALLINT type = columns_[i].type;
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
    if (!SQL_SUCCEEDED(SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(i + 1), b.cType, b.data.data(),
                                  static_cast<SQLLEN>(b.width), b.indicators.data()))) {
      fail(SQL_HANDLE_STMT, stmt_);
    }
  }
}

void DatabaseVisit::next() {
  if (stmt_ == SQL_NULL_HSTMT || columns_.empty()) {
    eof_ = true;
    return;
  }
  if (!bound_.empty() && rowInBlock_ + 1 < rowsInBlock_) {
    ++rowInBlock_;
    takeBoundRow();
    return;
  }
  SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA || (!bound_.empty() && SQL_SUCCEEDED(rc) && rowsInBlock_ == 0)) {
    eof_ = true;
    row_.clear();
    return;
  }
  if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt_);
  eof_ = false;
  if (bound_.empty()) {
    fetchRow();
  } else {
    rowInBlock_ = 0;
    takeBoundRow();
  }
}

void DatabaseVisit::takeBoundRow() {
  row_.assign(columns_.size(), FieldValue::null());
  for (size_t i = 0; i < bound_.size(); ++i) {
    const BoundColumn& b = bound_[i];
    SQLLEN ind = b.indicators[rowInBlock_];
    if (ind == SQL_NULL_DATA) continue;
    const char* cell = b.data.data() + rowInBlock_ * b.width;
    if (b.cType == SQL_C_SBIGINT) {
      SQLBIGINT v;
      std::memcpy(&v, cell, sizeof v);
      row_[i] = FieldValue::ofInteger(v);
    } else if (b.cType == SQL_C_DOUBLE) {
      double v;
      std::memcpy(&v, cell, sizeof v);
      row_[i] = FieldValue::ofFloat(v);
    } else {
      std::string text(cell, std::min(b.width - 1, ind == SQL_NO_TOTAL ? b.width - 1 : static_cast<size_t>(ind)));
      row_[i] = kind_ == DatabaseKind::SQLite ? classifySQLiteValue(text.c_str()) : FieldValue::ofExact(normalizeDecimal(text));
    }
  }
}

void DatabaseVisit::fetchRow() {
  row_.assign(columns_.size(), FieldValue::null());
  for (size_t i = 0; i < columns_.size(); ++i) {
    auto c = static_cast<SQLUSMALLINT>(i + 1);
    SQLLEN ind = 0;
    SQLRETURN rc;
    if (kind_ == DatabaseKind::SQLite && isNumericType(columns_[i].type)) {
      // SQLite types each value, not each column (the driver guesses a column's type from its
      // first value): read the value as text and take its own type.
      char v[kNumberTextWidth] = {0};
      rc = SQLGetData(stmt_, c, SQL_C_CHAR, v, sizeof v, &ind);
      if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) row_[i] = classifySQLiteValue(v);
      if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt_);
      continue;
    }
    switch (columns_[i].type) {
      case SQL_BIT:
      case SQL_TINYINT:
      case SQL_SMALLINT:
      case SQL_INTEGER:
      case SQL_BIGINT: {
        SQLBIGINT v = 0;
        rc = SQLGetData(stmt_, c, SQL_C_SBIGINT, &v, sizeof v, &ind);
        if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) row_[i] = FieldValue::ofInteger(v);
        break;
      }
      case SQL_REAL:
      case SQL_FLOAT:
      case SQL_DOUBLE: {
        double v = 0;
        rc = SQLGetData(stmt_, c, SQL_C_DOUBLE, &v, sizeof v, &ind);
        if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) row_[i] = FieldValue::ofFloat(v);
        break;
      }
      case SQL_DECIMAL:
      case SQL_NUMERIC: {
        char v[128] = {0};
        rc = SQLGetData(stmt_, c, SQL_C_CHAR, v, sizeof v, &ind);
        if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) row_[i] = FieldValue::ofExact(normalizeDecimal(v));
        break;
      }
      default: {
        std::u16string text;
        char16_t buffer[1024];
        for (;;) {
          rc = SQLGetData(stmt_, c, SQL_C_WCHAR, buffer, sizeof buffer, &ind);
          if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) break;
          size_t units = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) >= sizeof buffer)
                             ? sizeof buffer / sizeof(char16_t) - 1
                             : static_cast<size_t>(ind) / sizeof(char16_t);
          text.append(buffer, units);
          if (rc == SQL_SUCCESS) break;
        }
        if (rc == SQL_NO_DATA) rc = SQL_SUCCESS;
        if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) row_[i] = FieldValue::ofText(utf16ToUtf8(text));
        break;
      }
    }
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt_);
  }
}

bool DatabaseVisit::hasColumn(std::string_view name) const {
  std::string l = asciiLower(name);
  return std::any_of(columns_.begin(), columns_.end(), [&](const Column& c) { return c.name == l; });
}

const FieldValue& DatabaseVisit::field(std::string_view name) const {
  std::string l = asciiLower(name);
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].name == l) {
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
  if (!connected_) throw DatabaseError("The connection is not open");
  if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                       SQL_IS_UINTEGER))) {
    fail(SQL_HANDLE_DBC, dbc_);
  }
  inTransaction_ = true;
}

void DatabaseVisit::endTransaction(bool commitWork) {
  if (!inTransaction_) return;
  if (stmt_ != SQL_NULL_HSTMT) SQLFreeStmt(stmt_, SQL_CLOSE);
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, commitWork ? SQL_COMMIT : SQL_ROLLBACK);
  inTransaction_ = false;
  SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
  if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_DBC, dbc_);
}

void DatabaseVisit::commit() { endTransaction(true); }
void DatabaseVisit::rollback() { endTransaction(false); }

void DatabaseVisit::close() {
  releaseStatement();
  if (connected_) {
    // Nothing of this visit may reach the next user of a pooled connection.
    if (inTransaction_) {
      try {
        rollback();
      } catch (const DatabaseError&) {
      }
    }
    SQLDisconnect(dbc_);
    connected_ = false;
  }
  if (dbc_ != SQL_NULL_HDBC) {
    OdbcEnvironment::instance().giveBackConnectionHandle(dbc_);
    dbc_ = SQL_NULL_HDBC;
  }
}

}  // namespace vantel
