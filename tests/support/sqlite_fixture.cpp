// The SQLite fixtures: databases built directly with the SQLite library, and a service folder
// whose data link names one.
#include <sqlite3.h>

#include <stdexcept>

#include "base/application_folder.h"
#include "database/sqlite_tuning.h"
#include "tests/support/test_folder.h"

namespace vantel::test {

SqliteFixtureDb::SqliteFixtureDb(const std::filesystem::path& file) {
  // The library is set up as the server sets it up, before its first use in the process.
  tuneSQLiteForThisProcess();
  if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
}

SqliteFixtureDb::~SqliteFixtureDb() { sqlite3_close(db_); }

// sqlite3_exec stops at the first statement that fails; what ran before it stays done unless an
// open transaction holds it.
void SqliteFixtureDb::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // SQLite allocated the message, so it is copied and then freed before the throw.
    std::string message = error != nullptr ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(message + " in: " + sql);
  }
}

std::string SqliteFixtureDb::scalar(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
  }
  std::string result;
  // NULL is tested first because sqlite3_column_text would give a null pointer, which std::string
  // cannot take.
  if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
    // The text belongs to the statement and dies with sqlite3_finalize, so it is copied first.
    result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  return result;
}

void createPointOfSaleTables(SqliteFixtureDb& db) {
  db.exec(
      "CREATE TABLE consumo(mesa int, lugar int, idobs numeric, codigo int, descricao varchar(100), qtd numeric, "
      "valor money);"
      "CREATE TABLE empregados(codigo int, nome varchar(50), password varchar(20), bloqueado numeric, "
      "frontoffice numeric);"
      "CREATE TABLE clientes(nome varchar(100), contribuinte varchar(20));");
}

// The database and its tables exist before the data link names them and before the application
// folder is set. folder_ is declared before db_, so on destruction the database closes before its
// folder is removed.
ServiceFolder::ServiceFolder() {
  db_ = std::make_unique<SqliteFixtureDb>(databaseFile());
  createPointOfSaleTables(*db_);
  useDatabase("pos.db");
  setApplicationFolder(folder_.path());
}

ServiceFolder::~ServiceFolder() { setApplicationFolder({}); }

// Replaces the whole file, in UTF-16 by default; the connection behind db() stays on pos.db.
void ServiceFolder::useDatabase(const std::string& file) {
  writeFile(folder_ / "Vantel.UDL", dataLinkBytes("Provider=SQLite;Data Source=" + file));
}

}  // namespace vantel::test
