// Loopback helpers for tests: a port on 127.0.0.1 that nothing listens on right now, and a
// listener that takes connections and never says a word on them (or only a byte now and then).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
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
  // Sends `bytes` on each connection one byte every `period`, never reading: a server that answers
  // so slowly that every wait of its client for the next byte is short.
  SilentListener(std::string bytes, std::chrono::milliseconds period);
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::uint16_t port() const { return port_; }
  void close();

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> closing_{false};
  std::string trickled_;
  std::chrono::milliseconds period_{0};
  std::mutex acceptedMutex_;
  std::vector<std::pair<int, std::size_t>> accepted_;  // each with the bytes it was sent
  std::thread acceptor_;
};

}  // namespace vantel::test
