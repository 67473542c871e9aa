// On Windows the embedded database's library lives inside its ODBC driver's own module, out of this
// process's reach: the driver configures it.
#include "database/sqlite_tuning.h"

namespace vantel {

void tuneSQLiteForThisProcess() {}

}  // namespace vantel
