// vantelctl: the operator's commands for a server that runs without a desktop.
//   vantelctl porta N | iniciar | parar | sair | estado | info
// (info: the status window's text: state, calls, refusals, the database, where the log goes)
// Prints what the server showed for the command. Exit codes: 0 done, 1 refused (a command that is
// not available now, an invalid port, an error), 2 the server could not be started, 3 no server
// runs for this user (or it did not answer within control::kAnswerWait), 64 wrong usage.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

#include "app/control_protocol.h"
#include "app/runtime_folder.h"

namespace {

// The whole answer, until the server closes the connection, read within kAnswerWait; false when
// the server did not finish answering in time.
bool readAnswer(int fd, std::string& reply) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + vantel::control::kAnswerWait;
  char buffer[512];
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd readable{fd, POLLIN, 0};
    int ready = ::poll(&readable, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return false;
    if (ready < 0) return true;  // the outcome line, missing, tells
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;  // closed: the answer is complete (or cut, which the outcome line tells)
    reply.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantel;
  std::string verb = argc >= 2 ? argv[1] : "";
  bool known = verb == control::kIniciar || verb == control::kParar || verb == control::kSair ||
               verb == control::kEstado || verb == control::kInfo;
  if ((verb == control::kPorta && argc != 3) || (verb != control::kPorta && (!known || argc != 2))) {
    std::cerr << "usage: vantelctl porta N | iniciar | parar | sair | estado | info\n";
    return 64;
  }
  std::string line = verb == control::kPorta ? verb + " " + argv[2] : verb;
  if (line.size() >= static_cast<size_t>(control::kMaxCommandLine)) {
    std::cerr << "vantelctl: the port text is too long\n";
    return 64;
  }

  std::string path;
  try {
    // Looked up, never made: without the folder no server runs for this user.
    std::optional<std::filesystem::path> folder = existingRuntimeFolder();
    if (!folder) {
      std::cerr << "vantelctl: the server is not running\n";
      return 3;
    }
    path = (*folder / kControlSocketName).string();
  } catch (const std::exception& e) {
    std::cerr << "vantelctl: " << e.what() << "\n";
    return 3;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::cerr << "vantelctl: the server is not running\n";
    return 3;
  }
  line += "\n";
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    std::cerr << "vantelctl: the server closed the connection\n";
    return 3;
  }
  std::string reply;
  bool complete = readAnswer(fd, reply);
  ::close(fd);
  if (!complete) {
    std::cerr << "vantelctl: the server did not answer within "
              << std::chrono::duration_cast<std::chrono::seconds>(control::kAnswerWait).count() << " s\n";
    return 3;
  }

  std::string outcome;
  size_t start = 0;
  while (start < reply.size()) {
    size_t end = reply.find('\n', start);
    std::string l = reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? reply.size() : end + 1;
    if (start >= reply.size()) {
      outcome = l;
    } else {
      std::cout << l << "\n";
    }
  }
  if (outcome == control::kOk) return 0;
  if (outcome == control::kFailed) return 2;
  if (outcome.rfind(control::kRefused, 0) == 0) {
    std::cerr << outcome << "\n";
    return 1;
  }
  std::cerr << "vantelctl: no answer from the server\n";
  return 3;
}
