// One database visit: one connection from the data-link file, one statement with named
// parameters, rows read front to back by column name, and everything closed again on every path
// (the destructor closes what is still open). Not shared between threads.
#pragma once

#include <sql.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "database/data_link.h"
#include "database/field_value.h"

namespace vantel {

// An error of a step after the connection was opened, carrying the database's own message text.
struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The database kept a call waiting past kDatabaseCallTimeout (a statement time-out, or a lock held
// by another connection that was not released in time). The operations answer it as a database
// they cannot reach.
struct DatabaseTimeout : DatabaseError {
  using DatabaseError::DatabaseError;
};

class DatabaseVisit {
 public:
  // Creates the connection object; throws when the ODBC driver manager is not available.
  DatabaseVisit();
  ~DatabaseVisit();
  DatabaseVisit(const DatabaseVisit&) = delete;
  DatabaseVisit& operator=(const DatabaseVisit&) = delete;

  // Opens the connection described by Vantel.UDL in the application folder, read afresh. Every
  // failure (no file, unusable file, unreachable server, refused login, no answer within
  // kDatabaseCallTimeout) gives false, nothing else.
  bool open();
  bool isOpen() const { return connected_; }
  // Which SQL dialect the open connection speaks.
  DatabaseKind kind() const { return kind_; }

  // Sets the statement, given as lines (each followed by CR LF); ":name" marks a parameter.
  void setStatement(const std::vector<std::string_view>& lines);
  // Binds every occurrence of the parameter `name` (letter case ignored); unknown names throw.
  void bindInteger(std::string_view name, std::int32_t value);
  void bindText(std::string_view name, std::string_view utf8);
  bool hasParameter(std::string_view name) const;

  // Each statement, and each step of a transaction, gives up after kDatabaseCallTimeout with
  // DatabaseTimeout; any other failure raises DatabaseError with the database's message.
  // Runs a statement that returns rows and stands on the first row (or at the end).
  void openQuery();
  // Runs a statement or batch that returns no rows; row counts are ignored.
  void execute();

  bool eof() const { return eof_; }
  void next();
  bool hasColumn(std::string_view name) const;
  // The current row's value of a column (letter case ignored); a missing column throws.
  const FieldValue& field(std::string_view name) const;
  std::string asText(std::string_view name) const;
  std::int32_t asInteger(std::string_view name) const;
  double asFloat(std::string_view name) const;
  Currency asCurrency(std::string_view name) const;

  // Groups the following statements into one transaction; without commit, close rolls it back.
  void beginTransaction();
  void commit();
  void rollback();

  // Closes and releases the query, then the connection. Safe to call more than once.
  void close();

 private:
  struct Parameter {
    std::string name;  // lower-cased
    bool bound = false;
    bool isText = false;
    std::int32_t integer = 0;
    std::u16string text;
    SQLLEN indicator = 0;
  };
  struct Column {
    std::string name;  // lower-cased
    SQLSMALLINT type = 0;
  };
  // Buffers of a result whose columns are all numbers: they are bound and fetched a block of rows
  // per driver call.
  struct BoundColumn {
    SQLSMALLINT cType = 0;
    size_t width = 0;  // bytes per row
    std::vector<char> data;
    std::vector<SQLLEN> indicators;
  };

  void releaseStatement();
  void describeColumns();
  void bindNumericResult();
  void fetchRow();
  void takeBoundRow();
  void endTransaction(bool commit);
  [[noreturn]] void fail(SQLSMALLINT handleType, SQLHANDLE handle) const;
  Parameter& parameter(std::string_view name);

  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  bool connected_ = false;
  bool inTransaction_ = false;
  DatabaseKind kind_ = DatabaseKind::SQLite;
  std::string statement_;                   // positional form
  std::vector<std::string> positionNames_;  // lower-cased name at each "?"
  std::vector<Parameter> parameters_;
  std::vector<Column> columns_;
  std::vector<FieldValue> row_;
  std::vector<BoundColumn> bound_;  // empty: values are read one by one
  SQLULEN rowsInBlock_ = 0;
  SQLULEN rowInBlock_ = 0;
  bool eof_ = true;
};

// The database's message of a diagnostic text, without the driver manager's and drivers'
// bracketed prefixes ("[unixODBC][FreeTDS][SQL Server]").
std::string stripDiagnosticPrefixes(std::string_view message);

}  // namespace vantel
