// Windows' driver manager pools connections only for processes that ask for it; this one does not:
// connections and their prepared statements are kept by ConnectionPool, as everywhere.
#include "database/odbc_environment.h"

namespace vantel {

void prepareDriverManagerForThisProcess() {}

}  // namespace vantel
