// Waiting in a test for a state that another thread or process brings about, instead of sleeping
// for a time that a busy machine may not keep to.
#pragma once

#include <chrono>
#include <thread>

namespace vantel::test {

// True as soon as `holds()` is true; false when it is still false once `within` has passed
// (it is asked every 5 ms, and once more at the end).
template <class Condition>
bool eventually(Condition holds, std::chrono::milliseconds within = std::chrono::seconds(30)) {
  auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return holds();
}

}  // namespace vantel::test
