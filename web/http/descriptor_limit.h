// How many descriptors this process may hold open: the soft limit is raised to the hard one (the
// server's connections are its only large use of them), and the result is what the connection
// limit must stay below.
#pragma once

#include <cstddef>

namespace vantel::http {

std::size_t raiseDescriptorLimit();

}  // namespace vantel::http
