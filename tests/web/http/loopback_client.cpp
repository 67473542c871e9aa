// A plain blocking TCP client for the server tests.
#include "loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vantel::http::testing_support {
namespace {

constexpr int kReceiveTimeoutSeconds = 10;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

LoopbackClient::LoopbackClient(std::uint16_t port) : LoopbackClient(port, nullptr) {}

// When this body throws, the destructor does not run, so the failure paths after the socket is
// open close fd_ themselves. The one-argument constructor delegates here with a null address,
// which skips the bind.
LoopbackClient::LoopbackClient(std::uint16_t port, const char* fromAddress) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  if (fromAddress) {
    // sin_port stays 0, so the system picks the source port and only the address is fixed.
    sockaddr_in source{};
    source.sin_family = AF_INET;
    if (::inet_pton(AF_INET, fromAddress, &source.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
      ::close(fd_);
      throw std::runtime_error("bind to the source address failed");
    }
  }
  // Set before connect because Linux applies the send time-out to connecting as well.
  timeval timeout{kReceiveTimeoutSeconds, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address = loopback(port);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    throw std::runtime_error("connect failed");
  }
}

LoopbackClient::~LoopbackClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool LoopbackClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the test process.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // The kernel may take fewer bytes than offered, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void LoopbackClient::shutdownSend() { ::shutdown(fd_, SHUT_WR); }

bool LoopbackClient::readToClose(std::string* received) {
  char buffer[16384];
  for (;;) {
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      if (received) received->append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return true;
    return errno == ECONNRESET;  // a reset closes too; a time-out does not
  }
}

bool LoopbackClient::closedWithin(int milliseconds) {
  pollfd ready{fd_, POLLIN, 0};
  while (::poll(&ready, 1, milliseconds) > 0) {
    char buffer[4096];
    // MSG_DONTWAIT keeps this from blocking should poll have woken for nothing; EAGAIN and EINTR
    // lead back to poll.
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
  }
  return false;
}

std::string LoopbackClient::readSome() {
  char buffer[16384];
  ssize_t n;
  do n = ::recv(fd_, buffer, sizeof buffer, 0);
  while (n < 0 && errno == EINTR);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string exchange(std::uint16_t port, std::string_view request, bool shutdownSend) {
  LoopbackClient client(port);
  client.send(request);
  if (shutdownSend) client.shutdownSend();
  std::string received;
  if (!client.readToClose(&received)) throw std::runtime_error("the server did not close the connection");
  return received;
}

PortBlocker::PortBlocker() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system choose a free port; getsockname then reads back which one it was.
  sockaddr_in address = loopback(0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0)
    throw std::runtime_error("could not listen on a loopback port");
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

PortBlocker::~PortBlocker() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vantel::http::testing_support
