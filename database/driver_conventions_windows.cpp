#include "database/data_link.h"

namespace vantel {

// Without the vendor's current drivers, the native client, then the driver every Windows has. All
// read the data link's Data Source forms themselves.
const DriverConventions& platformDriverConventions() {
  static const DriverConventions conventions{{"SQL Server Native Client 11.0", "SQL Server"}, true};
  return conventions;
}

}  // namespace vantel
