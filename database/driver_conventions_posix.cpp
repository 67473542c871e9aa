#include "database/data_link.h"

namespace vantel {

// Without the vendor's driver, FreeTDS, which takes a host and a port of its own.
const DriverConventions& platformDriverConventions() {
  static const DriverConventions conventions{{"FreeTDS"}, false};
  return conventions;
}

}  // namespace vantel
