/*
 * Keeps a tally per operation name behind one mutex, filled by the threads that answer calls and
 * read out as a whole copy.
 */
#include "diagnostics/call_counters.h"

namespace vantel::diag {

CallCounters& CallCounters::shared() {
  static CallCounters& counters = *new CallCounters();  // counted into by threads that may outlive main
  return counters;
}

void CallCounters::count(std::string_view operation, bool fault) {
  std::lock_guard lock(mutex_);
  auto found = counts_.find(operation);
  // The name is copied into a string only on its first call.
  if (found == counts_.end()) found = counts_.emplace(std::string(operation), Counts{}).first;
  ++found->second.answered;
  if (fault) ++found->second.faults;
}

std::map<std::string, CallCounters::Counts, std::less<>> CallCounters::snapshot() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

}  // namespace vantel::diag
