// Calls answered per operation since start, and the faults among them, for the status view.
// Counting one takes a lock and an addition.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace vantel::diag {

class CallCounters {
 public:
  struct Counts {
    std::uint64_t answered = 0;
    std::uint64_t faults = 0;
  };

  static CallCounters& shared();

  void count(std::string_view operation, bool fault);
  std::map<std::string, Counts, std::less<>> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Counts, std::less<>> counts_;
};

}  // namespace vantel::diag
