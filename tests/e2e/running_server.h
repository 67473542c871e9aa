// End-to-end tests run the real executable: a run folder is laid out (a copy of the executable,
// a data-link file naming a SQLite database, a settings file with a free port), the program is
// started with a private runtime directory, the test waits for its port, talks to it over loopback
// and stops it with SIGTERM.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/loopback.h"
#include "tests/support/test_folder.h"

namespace vantel::test {

struct HttpAnswer {
  int status = 0;
  std::string head;
  std::string body;
};

class RunningServer {
 public:
  // Lays out the run folder; `start()` runs the program. Without a settings file the program
  // takes its default port.
  explicit RunningServer(bool withSettingsFile = true);
  ~RunningServer();
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  const std::filesystem::path& folder() const { return folder_.path(); }
  // A small restaurant for the end-to-end calls: two employees (one with "&<>" in the password, one
  // without a password), two seats of table 7 with accented and "&<>" descriptions, a customer with
  // taxpayer number 123, and a six-byte logo.
  void addSmallRestaurant();
  SqliteFixtureDb& db() { return *db_; }
  std::uint16_t port() const { return port_; }

  // Starts the program and waits (bounded) until it listens; false if it did not.
  bool start();
  // Whether a connection to its port is taken now.
  bool listens() const;
  // Whether one of its threads waits in the opening of a named pipe for a writer to come.
  bool waitsToOpenAPipe() const;
  // Starts the program and waits (bounded) until its output holds the text.
  bool startAndWaitFor(const std::string& text);
  bool waitForOutput(const std::string& text) const;
  // Runs another copy of the program in the same run folder and session; its exit code, or -1
  // when it did not end within the time given.
  int runSecondCopy(int milliseconds) const;
  // Runs vantelctl with the arguments in this server's session; exit code and standard output.
  std::pair<int, std::string> ctl(const std::vector<std::string>& arguments) const;
  // From now on the program and vantelctl run without XDG_RUNTIME_DIR, with HOME and TMPDIR set
  // to the folders "home" and "tmp" of the run folder.
  void withoutRuntimeDirectory();
  // From now on the program and vantelctl run with this variable set as well (DISPLAY and
  // WAYLAND_DISPLAY are otherwise taken away).
  void setEnvironment(const std::string& name, const std::string& value);
  // The control socket that vantelctl talks to.
  std::filesystem::path controlSocket() const;
  void setPort(std::uint16_t port) { port_ = port; }
  // Sends SIGTERM and waits (bounded) for the exit; returns the exit code, -1 when it had to be killed.
  int stop();
  // What the program wrote on standard output so far.
  std::string output() const;
  // What the program wrote on standard error so far.
  std::string errors() const;

  HttpAnswer request(const std::string& raw) const;
  HttpAnswer soap(const std::string& path, const std::string& soapAction, const std::string& operationXml) const;
  // `clients` clients at once, each making `callsEach` calls of the operation that `operation`
  // gives for (client, call), one after the other; the bodies of every answer.
  std::vector<std::string> soapTogether(const std::string& path, const std::string& soapAction, int clients,
                                        int callsEach, const std::function<std::string(int, int)>& operation) const;

 private:
  TempFolder folder_;
  std::unique_ptr<SqliteFixtureDb> db_;
  pid_t launch(const std::string& executable, const std::vector<std::string>& arguments, const std::string& out) const;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  bool withRuntimeDirectory_ = true;
  std::vector<std::pair<std::string, std::string>> environment_;
};


}  // namespace vantel::test
