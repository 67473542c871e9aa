// The descriptor limit on POSIX systems: RLIMIT_NOFILE.
#include "web/http/descriptor_limit.h"

#include <sys/resource.h>

#include <algorithm>
#include <limits>

namespace vantel::http {

// Reads the limit, tries to raise it and returns the soft value then in force: soft 1024 under
// hard 4096 gives 4096, or still 1024 when setrlimit fails.
std::size_t raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur != RLIM_INFINITY && (limit.rlim_max == RLIM_INFINITY || limit.rlim_cur < limit.rlim_max)) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  // RLIM_INFINITY is a marker, not a count, so "no limit" is returned as the largest size_t.
  if (limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace vantel::http
