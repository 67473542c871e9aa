// One GetTables call over the demo restaurant (60 tables, 4 seats each) against, in the same run,
// the connection alone: taken from the connection pool and given back (what every visit does) and
// made from scratch by the driver itself, so the share of the connection in a call shows. The
// GetTables counters tell how many connections were opened and statements prepared per call once
// the pool is warm (both 0: every call reuses a connection and its prepared statement); the
// GetTables query is also run on a connection made afresh for each call, to show what the kept
// connection and statement save.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include "database/odbc_api.h"
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/application_folder.h"
#include "database/connection_pool.h"
#include "database/data_link.h"
#include "database/database_visit.h"
#include "database/dialect.h"
#include "database/odbc_environment.h"
#include "service/VantelSOAPDataModule.h"

namespace {

namespace fs = std::filesystem;

struct DemoFolder {
  fs::path folder;
  fs::path database;
  DemoFolder() {
    vantel::OdbcEnvironment::instance();  // as the server does first: it configures SQLite for the process
    std::string templ = (fs::temp_directory_path() / "vantel-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    folder = templ;
    database = folder / "demo.db";
    std::ifstream sqlFile(vantel::executablePath().parent_path() / "demo-database.sql");
    std::stringstream sql;
    sql << sqlFile.rdbuf();
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    char* error = nullptr;
    if (sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      throw std::runtime_error(error != nullptr ? error : "demo database");
    }
    sqlite3_close(db);
    std::ofstream udl(folder / "Vantel.UDL", std::ios::binary);
    udl << "[oledb]\r\nProvider=SQLite;Data Source=demo.db\r\n";
    vantel::setApplicationFolder(folder);
  }
  ~DemoFolder() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

DemoFolder& demo() {
  static DemoFolder d;
  return d;
}

void BM_GetTables(benchmark::State& state) {
  demo();
  size_t rows = 0;
  vantel::ConnectionPool::Counters before{};
  for (auto _ : state) {
    vantel::TVantelSOAPDataModule service;
    std::string msg;
    auto tables = service.GetTables(msg);
    if (!msg.empty()) state.SkipWithError(msg.c_str());
    rows = tables.size();
    benchmark::DoNotOptimize(tables);
    if (before.connectionsOpened == 0) before = vantel::ConnectionPool::shared().counters();  // warm from here
  }
  auto after = vantel::ConnectionPool::shared().counters();
  auto perCall = [&](std::uint64_t a, std::uint64_t b) {
    return static_cast<double>(a - b) / static_cast<double>(std::max<std::int64_t>(1, state.iterations() - 1));
  };
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["connects/call"] = perCall(after.connectionsOpened, before.connectionsOpened);
  state.counters["prepares/call"] = perCall(after.statementsPrepared, before.statementsPrepared);
}
BENCHMARK(BM_GetTables);

// The tables query read as GetTables reads it, on a connection made for the call (and so a
// statement prepared for it) and closed after it.
void BM_TablesQueryOnAFreshConnection(benchmark::State& state) {
  demo();
  vantel::ConnectionPoolSettings settings;
  settings.maxIdlePerConnectionString = 0;
  vantel::ConnectionPool pool(settings);
  for (auto _ : state) {
    vantel::DatabaseVisit visit(pool);
    if (!visit.open()) state.SkipWithError("open failed");
    visit.setStatement(vantel::dialectFor(visit.kind()).tables);
    visit.openQuery();
    std::int64_t sum = 0;
    for (; !visit.eof(); visit.next()) sum += visit.asInteger("mesa") + visit.asInteger("lugar");
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TablesQueryOnAFreshConnection);

// A connection taken from the pool and given back, as every visit does after reading the data link.
void BM_PooledConnectDisconnect(benchmark::State& state) {
  demo();
  vantel::OdbcTarget target = vantel::loadDataLink(demo().folder / vantel::kDataLinkFileName, demo().folder,
                                                   vantel::OdbcEnvironment::instance().installedDrivers());
  vantel::ConnectionPool& pool = vantel::ConnectionPool::shared();
  for (auto _ : state) {
    auto connection = pool.take(target);
    if (!connection) state.SkipWithError("connect failed");
    pool.giveBack(std::move(connection));
  }
}
BENCHMARK(BM_PooledConnectDisconnect);

// The SQLite ODBC driver called directly, without the driver manager and so without its pool.
void BM_BareDriverConnectDisconnect(benchmark::State& state) {
  demo();
  void* lib = dlopen("libsqlite3odbc.so", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) lib = dlopen("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    state.SkipWithError("SQLite ODBC driver not found");
    return;
  }
  using AllocHandle = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
  using FreeHandle = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
  using DriverConnect = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                      SQLUSMALLINT);
  using Disconnect = SQLRETURN (*)(SQLHDBC);
  auto alloc = reinterpret_cast<AllocHandle>(dlsym(lib, "SQLAllocHandle"));
  auto release = reinterpret_cast<FreeHandle>(dlsym(lib, "SQLFreeHandle"));
  auto connect = reinterpret_cast<DriverConnect>(dlsym(lib, "SQLDriverConnect"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "SQLDisconnect"));
  SQLHENV env = nullptr;
  alloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  std::string cs = "Database=" + demo().database.string() + ";NoCreat=1;";
  for (auto _ : state) {
    SQLHDBC dbc = nullptr;
    alloc(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(connect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), static_cast<SQLSMALLINT>(cs.size()),
                               nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
      state.SkipWithError("driver connect failed");
    }
    disconnect(dbc);
    release(SQL_HANDLE_DBC, dbc);
  }
  release(SQL_HANDLE_ENV, env);
}
BENCHMARK(BM_BareDriverConnectDisconnect);

}  // namespace
