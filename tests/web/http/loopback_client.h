// A plain blocking TCP client for the server tests: connects to 127.0.0.1, sends raw bytes and reads
// what comes back until the server closes. Every receive is bounded by a time-out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantel::http::testing_support {

class LoopbackClient {
 public:
  explicit LoopbackClient(std::uint16_t port);
  // From another loopback address (127.0.0.2, say): the server sees another client.
  LoopbackClient(std::uint16_t port, const char* fromAddress);
  ~LoopbackClient();
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  // Sends all bytes; false when the server had closed the connection.
  bool send(std::string_view bytes);
  // Closes the sending side: the server sees the end of the request body.
  void shutdownSend();
  // Reads until the server closes (true) or nothing came for the receive time-out (false).
  bool readToClose(std::string* received);
  // Waits up to the given time for the server to close the connection (anything received first is
  // dropped); true when it did.
  bool closedWithin(int milliseconds);
  // Reads whatever arrives next (at least one byte), or "" at close or time-out.
  std::string readSome();

 private:
  int fd_ = -1;
};

// Connects, sends the request, optionally closes the sending side, and reads to the close.
std::string exchange(std::uint16_t port, std::string_view request, bool shutdownSend = false);

// A listening socket on 127.0.0.1 with a port the system picked, for "port in use" cases.
class PortBlocker {
 public:
  PortBlocker();
  ~PortBlocker();
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace vantel::http::testing_support
