#include "tests/support/loopback.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vantel::test {

std::uint16_t freeLoopbackPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

SilentListener::SilentListener() : SilentListener("", std::chrono::milliseconds(0)) {}

SilentListener::SilentListener(std::string bytes, std::chrono::milliseconds period)
    : trickled_(std::move(bytes)), period_(period) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    // A constructor that throws gets no destructor call, so the socket is closed here.
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] {
    auto nextByte = std::chrono::steady_clock::now() + period_;
    while (!closing_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(acceptedMutex_);
        if (c >= 0) accepted_.emplace_back(c, 0);
      }
      if (trickled_.empty() || std::chrono::steady_clock::now() < nextByte) continue;
      // Adding the period to the planned time, not to the current one, keeps the 50 ms polls from
      // adding up as drift.
      nextByte += period_;
      std::lock_guard lock(acceptedMutex_);
      for (auto& [c, sent] : accepted_) {
        // A full buffer or a vanished peer fails at once instead of blocking; the count stays, and
        // the same byte is due again next period.
        if (sent < trickled_.size() && ::send(c, &trickled_[sent], 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1) ++sent;
      }
    }
  });
}

void SilentListener::close() {
  if (closing_.exchange(true)) return;
  // The thread still polls listener_, so it must have ended before the descriptor is closed.
  acceptor_.join();
  ::close(listener_);
  std::lock_guard lock(acceptedMutex_);
  for (auto& [c, sent] : accepted_) ::close(c);
  accepted_.clear();
}

SilentListener::~SilentListener() { close(); }

}  // namespace vantel::test
