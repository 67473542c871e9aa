// A process that makes the ODBC environment as the server does at start and reports on it, then
// ends normally when its standard input closes or says "exit". The tests start it to see what one
// process leaves behind when it is killed and when it exits, and what the environment set up.
// Lines written: the folder of its private driver configuration ("" when it needs none); how the
// embedded database's library is configured; and, when given a SQLite database file, whether that
// file is still open after a connection to it was made and closed through a connection pool.
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "database/connection_pool.h"
#include "database/odbc_environment.h"

namespace {

namespace fs = std::filesystem;

std::string sqliteConfiguration() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return "sqlite: cannot open";
  // In multi-thread mode a connection has no lock of its own; without memory statistics nothing
  // counts what the connection allocated.
  std::string text = std::string("sqlite: ") + (sqlite3_db_mutex(db) == nullptr ? "multi-thread" : "serialized") +
                     (sqlite3_memory_used() == 0 ? ", no memory statistics" : ", memory statistics");
  sqlite3_close(db);
  return text;
}

bool isOpenByThisProcess(const fs::path& file) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (fs::read_symlink(it->path(), ignored) == file) return true;
  }
  return false;
}

std::string connectAndClose(const fs::path& database) {
  vantel::OdbcTarget target = vantel::odbcTargetFor({{"provider", "SQLite"}, {"data source", database.string()}},
                                                    database.parent_path(),
                                                    vantel::OdbcEnvironment::instance().installedDrivers());
  {
    vantel::ConnectionPool pool;
    auto connection = pool.take(target);
    if (!connection) return "database: no connection";
    pool.giveBack(std::move(connection));
  }
  return isOpenByThisProcess(database) ? "database: still open" : "database: closed";
}

}  // namespace

int main(int argc, char** argv) {
  vantel::OdbcEnvironment::instance();
  const char* folder = std::getenv("ODBCSYSINI");
  std::cout << (folder != nullptr ? folder : "") << std::endl;
  std::cout << sqliteConfiguration() << std::endl;
  if (argc > 1) std::cout << connectAndClose(argv[1]) << std::endl;
  std::string line;
  while (std::getline(std::cin, line) && line != "exit") {
  }
  return 0;
}
