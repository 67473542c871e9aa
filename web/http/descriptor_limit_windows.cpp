#include "web/http/descriptor_limit.h"

namespace vantel::http {

// Windows sets no per-process limit on sockets below the server's own connection limit.
std::size_t raiseDescriptorLimit() { return static_cast<std::size_t>(-1); }

}  // namespace vantel::http
