// The deadline of the database call that this thread is making: set once for an operation of the
// service, it bounds every step the operation takes on the database (a connection taken and
// checked, a login, each statement, the transaction's end), so that the steps together never wait
// longer than the operation may. A step that would start after the deadline does not start.
#pragma once

#include <chrono>
#include <optional>

namespace vantel {

class CallDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  // The deadline of this thread's calls until the object goes; an earlier deadline already set on
  // the thread stays in force.
  explicit CallDeadline(Clock::time_point at);
  ~CallDeadline();
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;

  // A deadline that has passed already: the calls made meanwhile give up before they start.
  static CallDeadline passed() { return CallDeadline(Clock::time_point::min()); }

  // The time this thread's call has left, and no more than `most`; `most` when no deadline is set.
  static Clock::duration left(Clock::duration most);
  static bool over() { return left(Clock::duration(1)) <= Clock::duration::zero(); }
  // A deadline is set on this thread and has not passed: a step may be tried again meanwhile.
  static bool timeToRetry();
  // A time-out of `most` cut to the time left, in the whole seconds that ODBC's time-out attributes
  // take: at least one (0 would mean "wait for ever").
  static std::chrono::seconds leftInWholeSeconds(std::chrono::seconds most);

 private:
  std::optional<Clock::time_point> previous_;
};

}  // namespace vantel
