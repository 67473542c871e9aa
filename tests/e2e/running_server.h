// End-to-end tests run the real executable: a run folder is laid out (a copy of the executable,
// a data-link file naming a SQLite database, a settings file with a free port), the program is
// started with a private runtime directory, the test waits for its port, talks to it over loopback
// and stops it with SIGTERM.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_folder.h"

namespace vantel::test {

struct HttpAnswer {
  int status = 0;
  std::string head;
  std::string body;
};

class RunningServer {
 public:
  // Lays out the run folder; `start()` runs the program.
  RunningServer();
  ~RunningServer();
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  const std::filesystem::path& folder() const { return folder_.path(); }
  SqliteFixtureDb& db() { return *db_; }
  std::uint16_t port() const { return port_; }

  // Starts the program and waits (bounded) until it listens; false if it did not.
  bool start();
  // Sends SIGTERM and waits (bounded) for the exit; returns the exit code, -1 when it had to be killed.
  int stop();
  // What the program wrote on standard output so far.
  std::string output() const;

  HttpAnswer request(const std::string& raw) const;
  HttpAnswer soap(const std::string& path, const std::string& soapAction, const std::string& operationXml) const;

 private:
  TempFolder folder_;
  std::unique_ptr<SqliteFixtureDb> db_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// A port on 127.0.0.1 that nothing listens on right now.
std::uint16_t freeLoopbackPort();

}  // namespace vantel::test
