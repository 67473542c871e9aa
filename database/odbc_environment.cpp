#include "database/odbc_environment.h"

#include "database/odbc_api.h"

#include <stdexcept>

#include "database/odbc_text.h"
#include "database/sqlite_tuning.h"

namespace vantel {
namespace {

// Connection handles kept for reuse: at least as many as connections are usually open at once.
constexpr size_t kMaxSpareHandles = 64;

}  // namespace

OdbcEnvironment& OdbcEnvironment::instance() {
  static OdbcEnvironment env;
  return env;
}

OdbcEnvironment::OdbcEnvironment() {
  tuneSQLiteForThisProcess();
  prepareDriverManagerForThisProcess();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
    throw std::runtime_error("The ODBC driver manager could not create an environment");
  }
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  drivers_ = odbc::installedDrivers(env_);
}

SQLHDBC OdbcEnvironment::takeConnectionHandle() {
  {
    std::lock_guard lock(spareMutex_);
    if (!spareHandles_.empty()) {
      SQLHDBC handle = spareHandles_.back();
      spareHandles_.pop_back();
      return handle;
    }
  }
  SQLHDBC handle = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &handle))) {
    throw std::runtime_error("The ODBC driver manager could not create a connection");
  }
  return handle;
}

void OdbcEnvironment::giveBackConnectionHandle(SQLHDBC handle) {
  {
    std::lock_guard lock(spareMutex_);
    if (spareHandles_.size() < kMaxSpareHandles) {
      spareHandles_.push_back(handle);
      return;
    }
  }
  SQLFreeHandle(SQL_HANDLE_DBC, handle);
}

OdbcEnvironment::~OdbcEnvironment() {
  // Left to the process's end on purpose: pooled connections and visits on other threads may still
  // use it while static objects are destroyed.
}

}  // namespace vantel
