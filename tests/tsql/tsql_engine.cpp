#include "tests/tsql/tsql_engine.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace vantel::test {
namespace {

// What a command wrote on standard output; throws when it fails.
std::string commandOutput(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  int status = ::pclose(pipe.release());
  if (status != 0) throw std::runtime_error(command + " failed (" + std::to_string(status) + "): " + out);
  return out;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string engineCommand(const std::string& verb) {
  return quoted(tsqlSetting("TSQL_ENGINE")) + " " + verb + " " + quoted(tsqlSetting("TSQL_ENGINE_DIR"));
}

}  // namespace

std::string tsqlSetting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string(name) + " is not set: run these tests through tests/tsql/run-tsql-tests");
  }
  return value;
}

std::string tsqlDataLink() {
  return "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=" + tsqlSetting("TSQL_HOST") + "," +
         tsqlSetting("TSQL_PORT") + ";Initial Catalog=" + tsqlSetting("TSQL_DATABASE") +
         ";User ID=" + tsqlSetting("TSQL_USER") + ";Password=" + tsqlSetting("TSQL_PASSWORD");
}

TsqlDatabase::TsqlDatabase() {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{30}), 0);
  std::string odbc = tsqlSetting("TSQL_ODBC");
  SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(odbc.data()), SQL_NTS, nullptr, 0,
                                  nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_DBC, dbc_, "connect");
}

TsqlDatabase::~TsqlDatabase() {
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void TsqlDatabase::fail(SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
  SQLCHAR state[6] = {};
  SQLCHAR message[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  throw std::runtime_error(what + ": [" + reinterpret_cast<char*>(state) + "] " + reinterpret_cast<char*>(message));
}

void TsqlDatabase::exec(const std::string& batch) { rows(batch); }

std::vector<std::vector<std::string>> TsqlDatabase::rows(const std::string& query) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
  std::unique_ptr<void, void (*)(void*)> guard(stmt, [](void* h) { SQLFreeHandle(SQL_HANDLE_STMT, h); });
  std::string text = query;
  SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) fail(SQL_HANDLE_STMT, stmt, query.substr(0, 200));
  std::vector<std::vector<std::string>> result;
  for (;;) {
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    if (columns > 0) {
      while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt, "fetch");
        std::vector<std::string>& row = result.emplace_back();
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
          char value[4096] = {};
          SQLLEN indicator = 0;
          SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, value, sizeof value, &indicator);
          row.push_back(indicator == SQL_NULL_DATA ? "NULL" : value);
        }
      }
    }
    rc = SQLMoreResults(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt, query.substr(0, 200));
  }
  return result;
}

std::string TsqlDatabase::scalar(const std::string& query) {
  auto all = rows(query);
  return all.empty() || all[0].empty() ? "" : all[0][0];
}

EngineStall::EngineStall() {
  for (const std::string& line : linesOf(commandOutput(engineCommand("pids")))) {
    pid_t pid = static_cast<pid_t>(std::stol(line));
    if (::kill(pid, SIGSTOP) == 0) stopped_.push_back(pid);
  }
  if (stopped_.empty()) throw std::runtime_error("no engine process to stop");
}

EngineStall::~EngineStall() { resume(); }

void EngineStall::resume() {
  for (pid_t pid : stopped_) ::kill(pid, SIGCONT);
  stopped_.clear();
}

int breakSessionsBut(TsqlDatabase& keep) {
  std::string own = keep.scalar("SELECT @@SPID");
  int ended = 0;
  for (const std::string& line : linesOf(commandOutput(engineCommand("pids") + " -l"))) {
    // "PID<tab>postgres: USER DATABASE HOST(PORT) STATE": a client's session.
    size_t tab = line.find('\t');
    if (tab == std::string::npos || line.find("(", tab) == std::string::npos) continue;
    std::string pid = line.substr(0, tab);
    if (pid == own) continue;
    if (::kill(static_cast<pid_t>(std::stol(pid)), SIGTERM) == 0) ++ended;
  }
  return ended;
}

void restartEngine() {
  commandOutput(engineCommand("stop"));
  commandOutput(engineCommand("start") + " " + quoted(tsqlSetting("TSQL_PORT")));
}

}  // namespace vantel::test
