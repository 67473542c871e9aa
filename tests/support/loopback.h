// Loopback helpers for tests: a port on 127.0.0.1 that nothing listens on right now, and a
// listener that takes connections and never says a word on them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vantel::test {

std::uint16_t freeLoopbackPort();

// Listens on a free loopback port and accepts every connection, but never sends or reads a byte:
// a server that is reachable yet stuck. Closing ends the listener and every accepted connection.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::uint16_t port() const { return port_; }
  void close();

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> closing_{false};
  std::mutex acceptedMutex_;
  std::vector<int> accepted_;
  std::thread acceptor_;
};

}  // namespace vantel::test
