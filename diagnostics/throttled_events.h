// Events that can come in floods (requests refused at a bound, clients outside the allowed
// networks, faults): in each interval the first few of each reason are logged whole, with their fields;
// the rest are only counted, and when the interval is over one summary line per reason tells how
// many there were ("request.refused.summary count=4213 seconds=10 reason=..."). A flood of any
// size thus writes a few lines per interval, and counting one costs a lock and an addition.
// Counts since start, by reason, stay for the status view.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "diagnostics/diagnostic_log.h"

namespace vantel::diag {

class ThrottledEvents {
 public:
  using Clock = std::chrono::steady_clock;

  // event: the name of the whole lines; its summaries are named event + ".summary". keyName: the
  // field that tells the events apart ("reason", "operation").
  ThrottledEvents(std::string event, Level level, std::string keyName = "reason",
                  std::chrono::seconds interval = std::chrono::seconds(10), int wholePerInterval = 5);

  // One event of this reason; its fields go into its line when it is logged whole.
  void record(std::string_view reason, std::initializer_list<Field> fields, Clock::time_point now = Clock::now());
  // Writes the summaries of an interval that is over (called now and then, so that the end of a
  // flood is told even when nothing follows it).
  void flushIfDue(Clock::time_point now = Clock::now());
  // Events of each reason since start.
  std::map<std::string, std::uint64_t, std::less<>> totals() const;

 private:
  struct PerReason {
    int logged = 0;             // whole lines in this interval
    std::uint64_t counted = 0;  // beyond them, in this interval
    std::uint64_t total = 0;
  };
  void summarize();  // with mutex_ held

  const std::string event_;
  const std::string summaryEvent_;
  const std::string keyName_;
  const Level level_;
  const std::chrono::seconds interval_;
  const int wholePerInterval_;
  mutable std::mutex mutex_;
  Clock::time_point intervalStart_;
  std::map<std::string, PerReason, std::less<>> reasons_;
};

}  // namespace vantel::diag
