// The process's one ODBC environment. Connections are pooled by ConnectionPool, which keeps their
// prepared statements; the driver manager's own pooling stays off. The embedded database's library
// is configured for this process before the environment is made (sqlite_tuning.h).
//
// When the system's driver configuration switches the driver manager's pooling on for every
// program, this process is pointed at a private copy of it that switches it off (the registered
// drivers stay as the system has them). That copy's folder is removed when the process exits
// normally; the folders that killed processes of the same user left behind are removed when the
// next one starts.
#pragma once

#include "database/odbc_api.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantel {

class OdbcEnvironment {
 public:
  // The environment, created on first use; throws std::runtime_error when the ODBC driver manager
  // cannot give one (the database client is not installed).
  static OdbcEnvironment& instance();

  SQLHENV handle() const { return env_; }
  // The names of the ODBC drivers registered on this machine, read when the environment was made.
  const std::vector<std::string>& installedDrivers() const { return drivers_; }

  // Connection handles (not connections) are kept for reuse: the driver manager sets up
  // character-set converters for every new handle and does not give them all back when it is
  // freed. A handle comes back disconnected, in autocommit mode.
  SQLHDBC takeConnectionHandle();  // throws when the driver manager cannot give one
  void giveBackConnectionHandle(SQLHDBC handle);

  OdbcEnvironment(const OdbcEnvironment&) = delete;
  OdbcEnvironment& operator=(const OdbcEnvironment&) = delete;

 private:
  OdbcEnvironment();
  ~OdbcEnvironment();
  SQLHENV env_ = SQL_NULL_HENV;
  std::vector<std::string> drivers_;
  std::mutex spareMutex_;
  std::vector<SQLHDBC> spareHandles_;
};

// Sets the driver manager up for this process before its environment is made (keeps its pooling
// off). One source file per platform.
void prepareDriverManagerForThisProcess();

// The system's driver configuration with the driver manager's pooling switched off, or nothing when
// the system leaves it off already. Everything else stays as the system has it. Exposed for tests.
std::optional<std::string> driverConfigurationWithoutPooling(const std::string& systemConfiguration);

}  // namespace vantel
