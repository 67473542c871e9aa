// The process's one ODBC environment. Before it is created, the driver manager is pointed at a
// private copy of the system's driver configuration that switches its connection pooling on, so a
// visit that "opens" a connection usually takes a live one from the pool. The registered drivers
// stay as the system has them. The copy's folder is removed when the process exits normally; the
// folders that killed processes of the same user left behind are removed when the next one starts.
#pragma once

#include <sql.h>

#include <mutex>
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

// The text of the private driver configuration made from the system's: pooling on, an idle time-out
// for each driver that has none, and a liveness probe for the SQL Server drivers so that a broken
// pooled connection is dropped instead of handed out. Exposed for tests.
std::string pooledDriverConfiguration(const std::string& systemConfiguration);

}  // namespace vantel
