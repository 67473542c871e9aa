/*
 * Keeps one optional deadline per thread, which the objects set and restore in nested scopes and
 * the static functions read.
 */
#include "database/call_deadline.h"

#include <algorithm>

namespace vantel {
namespace {

thread_local std::optional<CallDeadline::Clock::time_point> currentDeadline;

}  // namespace

CallDeadline::CallDeadline(Clock::time_point at) : previous_(currentDeadline) {
  // With 5 s left outside, an inner 10 s still ends at 5 s.
  currentDeadline = previous_ ? std::min(*previous_, at) : at;
}

CallDeadline::~CallDeadline() { currentDeadline = previous_; }

CallDeadline::Clock::duration CallDeadline::left(Clock::duration most) {
  if (!currentDeadline) return most;
  // Subtracting the clock from the minimum would overflow.
  if (*currentDeadline == Clock::time_point::min()) return Clock::duration::min();
  return std::min(most, *currentDeadline - Clock::now());
}

bool CallDeadline::timeToRetry() { return currentDeadline && !over(); }

std::chrono::seconds CallDeadline::leftInWholeSeconds(std::chrono::seconds most) {
  // Rounded up: 1.2 s gives 2, and a passed deadline gives 1.
  auto left = std::chrono::ceil<std::chrono::seconds>(CallDeadline::left(most));
  return std::clamp(left, std::chrono::seconds(1), most);
}

}  // namespace vantel
