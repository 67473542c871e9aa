// The system's SQLite library, loaded by the SQLite ODBC driver into this process: multi-thread
// mode (no lock around each connection and its statements, which our visits never share between
// threads at once) and no memory statistics (each allocation would otherwise take a global lock).
#include "database/sqlite_tuning.h"

#include <sqlite3.h>

#include <mutex>

namespace vantel {

void tuneSQLiteForThisProcess() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Each call fails with SQLITE_MISUSE once the library has been initialised; the defaults then
    // stay in force.
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  });
}

}  // namespace vantel
