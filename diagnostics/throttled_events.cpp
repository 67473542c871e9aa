/*
 * Counts events per reason under one mutex and decides there which are written whole. There is no
 * timer: an interval ends when record or flushIfDue is next called after its length has passed,
 * and that call writes the summaries. They are written with the lock held, while whole lines are
 * written after it is released.
 */
#include "diagnostics/throttled_events.h"

#include <utility>
#include <vector>

namespace vantel::diag {

// summaryEvent_ reads the member event_, not the moved-from parameter, so event_ must stay
// declared first.
ThrottledEvents::ThrottledEvents(std::string event, Level level, std::string keyName, std::chrono::seconds interval,
                                 int wholePerInterval)
    : event_(std::move(event)),
      summaryEvent_(event_ + ".summary"),
      keyName_(std::move(keyName)),
      level_(level),
      interval_(interval),
      wholePerInterval_(wholePerInterval),
      intervalStart_(Clock::now()) {}

void ThrottledEvents::record(std::string_view reason, std::initializer_list<Field> fields, Clock::time_point now) {
  bool whole = false;
  {
    std::lock_guard lock(mutex_);
    // Closing the old interval first puts this event in the new one.
    if (now - intervalStart_ >= interval_) {
      summarize();
      intervalStart_ = now;
    }
    auto found = reasons_.find(reason);
    if (found == reasons_.end()) found = reasons_.emplace(std::string(reason), PerReason{}).first;
    PerReason& counts = found->second;
    ++counts.total;
    // With a limit of 5, eight events give logged 5, counted 3, total 8, and a summary with
    // count=3.
    if (counts.logged < wholePerInterval_) {
      ++counts.logged;
      whole = true;
    } else {
      ++counts.counted;
    }
  }
  if (whole && logs(level_)) {
    std::string line = eventText(event_, {Field(keyName_, reason)});
    std::string rest = eventText("", fields);
    logEvent(level_, line + rest);
  }
}

void ThrottledEvents::flushIfDue(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (now - intervalStart_ < interval_) return;
  summarize();
  intervalStart_ = now;
}

void ThrottledEvents::summarize() {
  for (auto& [reason, counts] : reasons_) {
    if (counts.counted > 0)
      logEvent(level_, summaryEvent_,
               {Field("count", counts.counted), Field("seconds", static_cast<long long>(interval_.count())),
                Field(keyName_, reason)});
    // The entry and its total stay, because totals() reports since start.
    counts.logged = 0;
    counts.counted = 0;
  }
}

std::map<std::string, std::uint64_t, std::less<>> ThrottledEvents::totals() const {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::uint64_t, std::less<>> totals;
  for (const auto& [reason, counts] : reasons_) totals.emplace(reason, counts.total);
  return totals;
}

}  // namespace vantel::diag
