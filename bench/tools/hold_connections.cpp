// A load tool for the fault tests: opens connections to a loopback port and holds them.
//   hold_connections PORT COUNT SECONDS idle [SOURCES]   open COUNT connections that send nothing
//   hold_connections PORT COUNT SECONDS slow [SOURCES]   send one GET a byte every 200 ms on each
// SOURCES: loopback source addresses, comma-separated, taken in turn (default: the kernel's choice,
// 127.0.0.1), so that many connections need not all come from one client address.
// Prints how many connections opened, how many the server closed before the end, and, in slow
// mode, how many got a response. Loopback only; ends by itself after SECONDS.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: hold_connections PORT COUNT SECONDS idle|slow [SOURCES]\n");
    return 64;
  }
  std::vector<in_addr> sources;
  if (argc == 6) {
    std::string list = argv[5];
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      in_addr source{};
      if (::inet_pton(AF_INET, list.substr(start, end - start).c_str(), &source) != 1 ||
          (ntohl(source.s_addr) >> 24) != 127) {
        std::fprintf(stderr, "hold_connections: loopback source addresses only\n");
        return 64;
      }
      sources.push_back(source);
      start = end + 1;
    }
  }
  int port = std::atoi(argv[1]);
  int count = std::atoi(argv[2]);
  int seconds = std::atoi(argv[3]);
  bool slow = std::strcmp(argv[4], "slow") == 0;
  rlimit limit{static_cast<rlim_t>(count + 64), static_cast<rlim_t>(count + 64)};
  setrlimit(RLIMIT_NOFILE, &limit);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> fds;
  for (int i = 0; i < count; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && !sources.empty()) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr = sources[static_cast<size_t>(i) % sources.size()];
      if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        continue;
      }
    }
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (fd >= 0) ::close(fd);
      continue;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    fds.push_back(fd);
  }
  std::printf("opened %zu of %d\n", fds.size(), count);
  std::fflush(stdout);

  const std::string request = "GET / HTTP/1.1\r\nHost: slow\r\n\r\n";
  std::vector<bool> closed(fds.size(), false);
  std::vector<bool> answered(fds.size(), false);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  size_t sentBytes = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (size_t i = 0; i < fds.size(); ++i) {
      if (closed[i]) continue;
      if (slow && sentBytes < request.size()) ::send(fds[i], &request[sentBytes], 1, MSG_NOSIGNAL);
      char buffer[4096];
      ssize_t n = ::recv(fds[i], buffer, sizeof buffer, 0);
      if (n > 0) answered[i] = true;
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) closed[i] = true;
    }
    if (slow && sentBytes < request.size()) ++sentBytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  size_t closedCount = 0, answeredCount = 0;
  for (size_t i = 0; i < fds.size(); ++i) {
    closedCount += closed[i] ? 1 : 0;
    answeredCount += answered[i] ? 1 : 0;
    ::close(fds[i]);
  }
  std::printf("closed by the server %zu, answered %zu\n", closedCount, answeredCount);
  return 0;
}
