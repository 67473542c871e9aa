// When the request that this thread serves arrived. The bound on a request's answer and the
// deadline of the database call it makes both run from its arrival, the wait for a worker
// included: a request that queued behind busy workers has no more time than one that did not.
// The HTTP server's worker sets it around each handler (web/http/http_server.cpp); the service
// reads it when it sets the call's deadline (service/VantelSOAPDataModule.cpp).
#pragma once

#include <chrono>
#include <optional>

namespace vantel {

class RequestArrival {
 public:
  using Clock = std::chrono::steady_clock;

  // This thread serves a request that arrived `at`, until the object goes.
  explicit RequestArrival(Clock::time_point at) : previous_(current()) { current() = at; }
  ~RequestArrival() { current() = previous_; }
  RequestArrival(const RequestArrival&) = delete;
  RequestArrival& operator=(const RequestArrival&) = delete;

  // When this thread's request arrived; now, when it serves none.
  static Clock::time_point orNow() { return current().value_or(Clock::now()); }

 private:
  static std::optional<Clock::time_point>& current() {
    thread_local std::optional<Clock::time_point> at;
    return at;
  }
  std::optional<Clock::time_point> previous_;
};

}  // namespace vantel
