// One database visit: one connection from the data-link file, one statement with named
// parameters, rows read front to back by column name, and everything closed again on every path
// (the destructor closes what is still open). Not shared between threads.
//
// The connection comes from a ConnectionPool and goes back to it when the visit closes, with its
// cursor closed, its transaction rolled back unless committed and autocommit on; a connection on
// which a call failed in a way that may have left it unsound (a lost connection, a time-out, a
// failure the driver does not tie to the statement alone) is closed instead. Each statement is
// prepared once per connection and executed again by later visits, its parameters bound once
// (later visits write their values into the same buffers, so the server keeps it prepared); the
// buffers of its result stay with it, and the current row reuses its values' storage, so reading
// rows allocates nothing.
#pragma once

#include "database/odbc_api.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "database/connection_pool.h"
#include "database/data_link.h"
#include "database/field_value.h"

namespace vantel {

// An error of a step after the connection was opened, carrying the database's own message text.
struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// SQL Server chose the call's transaction as a deadlock's victim and rolled it back: the connection
// is sound, and the work may be run again while the call has time left.
struct DatabaseDeadlock : DatabaseError {
  using DatabaseError::DatabaseError;
};

// The database gave no answer: the operations answer it as a database they cannot reach.
struct DatabaseUnreachable : DatabaseError {
  using DatabaseError::DatabaseError;
};

// The database kept a call waiting past kDatabaseCallTimeout (a statement time-out, or a lock held
// by another connection that was not released in time).
struct DatabaseTimeout : DatabaseUnreachable {
  using DatabaseUnreachable::DatabaseUnreachable;
};

// SQLite: another connection held a lock on the database past SQLite's own short wait. The visit's
// connection is as sound as before, and the work may be tried again while the call has time left.
struct DatabaseLocked : DatabaseTimeout {
  using DatabaseTimeout::DatabaseTimeout;
};

// The connection broke under the call (the server restarted or went away, the network failed): the
// database did not answer, and the work may be tried again on a fresh connection.
struct DatabaseConnectionLost : DatabaseUnreachable {
  using DatabaseUnreachable::DatabaseUnreachable;
};

class DatabaseVisit {
 public:
  // Visits that exist right now, on every thread: while one does, a thread may be inside the
  // driver, and the process must not tear down what the driver uses as it ends.
  static std::size_t underway();

  // A visit whose connections come from the process's pool (or the given one); throws when the
  // ODBC driver manager is not available.
  DatabaseVisit();
  explicit DatabaseVisit(ConnectionPool& pool);
  ~DatabaseVisit();
  DatabaseVisit(const DatabaseVisit&) = delete;
  DatabaseVisit& operator=(const DatabaseVisit&) = delete;

  // Opens the connection described by Vantel.UDL in the application folder, read afresh. Every
  // failure (no file, unusable file, unreachable server, refused login, no answer within
  // kDatabaseCallTimeout, no time left before the call's deadline) gives false, nothing else.
  bool open();
  // The connection opened last had waited in the pool (and may have broken there unnoticed).
  bool openedPooledConnection() const { return openedPooled_; }
  // Which SQL dialect the open connection speaks.
  DatabaseKind kind() const { return kind_; }

  // Sets the statement, given as lines (each followed by CR LF); ":name" marks a parameter.
  void setStatement(const std::vector<std::string_view>& lines);
  // Binds every occurrence of the parameter `name` (letter case ignored); unknown names throw.
  void bindInteger(std::string_view name, std::int32_t value);
  void bindText(std::string_view name, std::string_view utf8);
  bool hasParameter(std::string_view name) const;

  // Each statement, and each step of a transaction, gives up after kDatabaseCallTimeout, or when the
  // call's deadline (call_deadline.h) comes first, with DatabaseTimeout; a statement or a commit
  // due after that deadline does not start (DatabaseTimeout); a broken connection raises DatabaseConnectionLost (and the pool lets go of
  // the other idle connections to the same database); any other failure raises DatabaseError with
  // the database's message.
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

  // The database of the open visit, as the log names it: the server (or SQLite file) and catalog.
  const std::string& server() const { return server_; }
  const std::string& catalog() const { return catalog_; }

  // Closes the query, then gives the connection back to the pool (or closes it). Safe to call more
  // than once.
  void close();

 private:
  struct Parameter {
    std::string name;  // lower-cased
    bool bound = false;
    bool isText = false;
    std::int32_t integer = 0;
    std::u16string text;
  };

  std::unique_ptr<PreparedStatement> newStatement();
  void bindParameters(PreparedStatement& statement);
  // Past the call's deadline (call_deadline.h) a step does not start: DatabaseTimeout.
  void giveUpWhenOutOfTime() const;
  // The statement's time-out cut to what the call has left.
  void fitTimeoutToCall(PreparedStatement& statement);
  PreparedStatement& preparedStatement();
  void checkSchemaVersion();
  void leaveStatement();
  bool describeColumns();
  void bindResult(bool layoutChanged);
  void fetchRow();
  void takeBoundRow();
  void endTransaction(bool commit);
  [[noreturn]] void fail(SQLSMALLINT handleType, SQLHANDLE handle);
  const Parameter* findParameter(std::string_view name) const;
  Parameter& parameter(std::string_view name);
  const std::vector<PreparedStatement::Column>& columns() const;

  ConnectionPool* pool_;
  std::unique_ptr<PooledConnection> connection_;
  bool connectionSound_ = true;  // no call has failed in a way that may have broken the connection
  bool openedPooled_ = false;
  bool inTransaction_ = false;
  bool transactionUnderway_ = false;  // a statement has run in the open transaction
  std::string server_;  // as the log and the status view name it
  std::string catalog_;
  DatabaseKind kind_ = DatabaseKind::SQLite;
  std::string statement_;          // positional form
  std::vector<size_t> positions_;  // the parameter at each "?"
  std::vector<Parameter> parameters_;
  PreparedStatement* current_ = nullptr;  // the statement run last, kept by the connection
  bool currentFailed_ = false;            // a call on it failed: it is not kept
  bool resultPending_ = false;            // its result has rows not yet fetched
  std::vector<FieldValue> row_;
  std::u16string wideText_;  // a text value as the driver gives it
  std::string columnName_;    // a result column's name as the driver describes it
  SQLULEN rowInBlock_ = 0;
  bool eof_ = true;
};

}  // namespace vantel
