/*
 * Connects tests to a real database engine and disturbs it on purpose. Settings come from
 * environment variables; they feed the data links, the ODBC connection and the shell commands that
 * list, stop and start the engine. Queries go through ODBC, while stalls and broken sessions are
 * signals sent to the process ids that the engine command prints. The relay stands between a
 * client and the engine's port, with one thread accepting and one more for each connection.
 */
#include "tests/tsql/tsql_engine.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace vantel::test {
namespace {

// What a command wrote on standard output; throws when it fails.
std::string commandOutput(const std::string& command) {
  // The deleter closes the pipe if reading throws; the normal path releases it below, so that
  // pclose runs once and its status can be read.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  int status = ::pclose(pipe.release());
  // This is the wait status, not the bare exit code: a command that exits with 1 shows as 256.
  if (status != 0) throw std::runtime_error(command + " failed (" + std::to_string(status) + "): " + out);
  return out;
}

// Single quotes keep the shell from expanding the text, which must not contain a single quote
// itself.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Empty lines are dropped and a last line without a newline is kept: "12\n\n34" gives "12" and
// "34".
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

// The directory comes last, so callers append further arguments behind it.
std::string engineCommand(const std::string& verb) {
  return quoted(tsqlSetting("TSQL_ENGINE")) + " " + verb + " " + quoted(tsqlSetting("TSQL_ENGINE_DIR"));
}

}  // namespace

// An empty variable counts as unset, so a half-made environment fails here by name rather than
// later in a connection.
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

std::string tsqlDataLink(const std::string& dataSource, const std::string& user, const std::string& password) {
  std::string quotedPassword = "\"";
  // Inside the quotes a semicolon is part of the password, and a quote is doubled: a"b;c is
  // written as "a""b;c".
  for (char c : password) quotedPassword += c == '"' ? std::string("\"\"") : std::string(1, c);
  return "Provider=SQLOLEDB.1;Data Source=" + dataSource + ";Initial Catalog=" + tsqlSetting("TSQL_DATABASE") +
         ";User ID=" + user + ";Password=" + quotedPassword + "\"";
}

PortRelay::PortRelay(std::uint16_t from) : to_(static_cast<std::uint16_t>(std::stoi(tsqlSetting("TSQL_PORT")))) {
  auto loopback = [](std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  };
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(from);
  // A port that cannot be taken does not throw: listener_ is left as it was and no thread starts,
  // which the destructor allows for.
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 16) != 0) {
    if (s >= 0) ::close(s);
    return;
  }
  listener_ = s;
  acceptor_ = std::thread([this, loopback] {
    while (!closing_) {
      pollfd p{listener_, POLLIN, 0};
      // The short poll lets the loop notice closing_ within about 50 ms even when nobody connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      int engine = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in e = loopback(to_);
      // With the engine unreachable the client is accepted and then closed at once, and it is not
      // counted in relayed_.
      if (engine < 0 || ::connect(engine, reinterpret_cast<sockaddr*>(&e), sizeof e) != 0) {
        ::close(client);
        if (engine >= 0) ::close(engine);
        continue;
      }
      ++relayed_;
      // Both directions on one thread, until either side closes or the relay ends.
      threads_.emplace_back([this, client, engine] {
        pollfd ends[2] = {{client, POLLIN, 0}, {engine, POLLIN, 0}};
        char buffer[16384];
        while (!closing_) {
          if (::poll(ends, 2, 50) <= 0) continue;
          bool closed = false;
          for (int i = 0; i < 2 && !closed; ++i) {
            // Hang-ups and errors go to recv as well, which reports them as 0 or -1 once any
            // remaining data has been read.
            if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
            // ends[1 - i] is the opposite side. MSG_NOSIGNAL turns a write to a closed peer into
            // an error, which ends the relay of this pair.
            closed = n <= 0 || ::send(ends[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n;
          }
          if (closed) break;
        }
        ::close(client);
        ::close(engine);
      });
    }
  });
}

PortRelay::~PortRelay() {
  closing_ = true;
  // The acceptor is joined first because it alone adds to threads_; after that the list can be
  // walked without a lock.
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& t : threads_) t.join();
  if (listener_ >= 0) ::close(listener_);
}

TsqlDatabase::TsqlDatabase() {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
  // ODBC wants the version set before a connection handle is allocated, and the login time-out
  // before connecting.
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

// Throws with the first diagnostic record of the handle, so it must be called before the handle is
// freed or used for another call.
void TsqlDatabase::fail(SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
  SQLCHAR state[6] = {};
  SQLCHAR message[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  throw std::runtime_error(what + ": [" + reinterpret_cast<char*>(state) + "] " + reinterpret_cast<char*>(message));
}

void TsqlDatabase::exec(const std::string& batch) { rows(batch); }

// Runs a whole batch and puts the rows of all its result sets into one list: "SELECT 1; SELECT 2"
// gives two rows of one column.
std::vector<std::vector<std::string>> TsqlDatabase::rows(const std::string& query) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
  std::unique_ptr<void, void (*)(void*)> guard(stmt, [](void* h) { SQLFreeHandle(SQL_HANDLE_STMT, h); });
  std::string text = query;
  SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
  // SQL_NO_DATA is no failure here: an UPDATE or DELETE that touches no row returns it.
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) fail(SQL_HANDLE_STMT, stmt, query.substr(0, 200));
  std::vector<std::vector<std::string>> result;
  for (;;) {
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    // A statement such as INSERT has no columns, and fetching from it would be an error.
    if (columns > 0) {
      while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt, "fetch");
        std::vector<std::string>& row = result.emplace_back();
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
          char value[4096] = {};
          SQLLEN indicator = 0;
          SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, value, sizeof value, &indicator);
          // NULL becomes the text "NULL", so it looks the same as a string of that spelling.
          row.push_back(indicator == SQL_NULL_DATA ? "NULL" : value);
        }
      }
    }
    // An error in a later statement of the batch shows up only here, so exec() too has to walk
    // through every result.
    rc = SQLMoreResults(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt, query.substr(0, 200));
  }
  return result;
}

// No row gives "", but an SQL NULL gives "NULL", unlike SqliteFixtureDb::scalar, where both give
// "".
std::string TsqlDatabase::scalar(const std::string& query) {
  auto all = rows(query);
  return all.empty() || all[0].empty() ? "" : all[0][0];
}

EngineStall::EngineStall() {
  for (const std::string& line : linesOf(commandOutput(engineCommand("pids")))) {
    pid_t pid = static_cast<pid_t>(std::stol(line));
    // A stopped process keeps its sockets open, so clients meet silence rather than a closed
    // connection. Only processes really signalled are remembered for resume().
    if (::kill(pid, SIGSTOP) == 0) stopped_.push_back(pid);
  }
  if (stopped_.empty()) throw std::runtime_error("no engine process to stop");
}

EngineStall::~EngineStall() { resume(); }

void EngineStall::resume() {
  for (pid_t pid : stopped_) ::kill(pid, SIGCONT);
  // Clearing the list makes a second call, such as the destructor's, do nothing.
  stopped_.clear();
}

namespace {

// The engine's processes that serve a client session, but `keep`'s.
std::vector<pid_t> sessionProcessesBut(TsqlDatabase& keep) {
  // The session number is compared with process ids as text, which relies on the engine giving its
  // process id as @@SPID.
  std::string own = keep.scalar("SELECT @@SPID");
  std::vector<pid_t> sessions;
  for (const std::string& line : linesOf(commandOutput(engineCommand("pids") + " -l"))) {
    // "PID<tab>postgres: USER DATABASE HOST(PORT) STATE": a client's session.
    size_t tab = line.find('\t');
    // Processes whose title has no "(" after the tab serve no client and are passed over.
    if (tab == std::string::npos || line.find("(", tab) == std::string::npos) continue;
    std::string pid = line.substr(0, tab);
    if (pid != own) sessions.push_back(static_cast<pid_t>(std::stol(pid)));
  }
  return sessions;
}

}  // namespace

int sessionsWaitingForALock() {
  int waiting = 0;
  // Counts titles such as "postgres: USER DATABASE HOST(4711) UPDATE waiting"; the caller's own
  // sessions are not left out.
  for (const std::string& line : linesOf(commandOutput(engineCommand("pids") + " -l")))
    if (line.find('(') != std::string::npos && line.ends_with(" waiting")) ++waiting;
  return waiting;
}

int sessionsBut(TsqlDatabase& keep) { return static_cast<int>(sessionProcessesBut(keep).size()); }

// SIGTERM asks each process to end and does not wait for it, so the result counts signals
// delivered; sessionsBut() tells when the sessions are gone.
int breakSessionsBut(TsqlDatabase& keep) {
  int ended = 0;
  for (pid_t pid : sessionProcessesBut(keep))
    if (::kill(pid, SIGTERM) == 0) ++ended;
  return ended;
}

void restartEngine() {
  // Each command must finish with success before the next step. The engine returns on the same
  // port, so existing data links still fit, but connections opened earlier are lost.
  commandOutput(engineCommand("stop"));
  commandOutput(engineCommand("start") + " " + quoted(tsqlSetting("TSQL_PORT")));
}

}  // namespace vantel::test
