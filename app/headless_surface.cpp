#include "app/headless_surface.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "app/control_protocol.h"

namespace vantel {
namespace {

void sendAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// One line from the client, waiting at most a few seconds; "" when none came.
std::string receiveLine(int fd) {
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string line;
  char c;
  while (line.size() < static_cast<size_t>(control::kMaxCommandLine) && ::recv(fd, &c, 1, 0) == 1) {
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

HeadlessSurface::HeadlessSurface(std::filesystem::path socketPath, std::ostream& out)
    : socketPath_(std::move(socketPath)), out_(out) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath_.string().size() >= sizeof address.sun_path) throw std::runtime_error("Control socket path too long");
  std::strcpy(address.sun_path, socketPath_.c_str());
  ::unlink(socketPath_.c_str());
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  mode_t previous = ::umask(077);  // the socket is the owner's alone from the moment it exists
  int bound = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::umask(previous);
  if (listenFd_ < 0 || bound != 0 || ::listen(listenFd_, 8) != 0) {
    throw std::runtime_error("Cannot listen on " + socketPath_.string() + ": " + std::strerror(errno));
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  signalFd_ = ::signalfd(-1, &signals, SFD_CLOEXEC);
}

HeadlessSurface::~HeadlessSurface() {
  if (listenFd_ >= 0) ::close(listenFd_);
  if (signalFd_ >= 0) ::close(signalFd_);
  ::unlink(socketPath_.c_str());
}

void HeadlessSurface::emit(const std::string& line) {
  out_ << line << std::endl;
  if (capture_ != nullptr) capture_->push_back(line);
}

void HeadlessSurface::showTrayIcon(const std::string& tooltip) {
  tooltip_ = tooltip;
  emit("tooltip: " + tooltip);
}

void HeadlessSurface::setTooltip(const std::string& text) {
  tooltip_ = text;
  emit("tooltip: " + text);
}

void HeadlessSurface::showBalloon(const std::string&, const std::string& text, BalloonKind kind, int) {
  if (kind == BalloonKind::Error) errorBalloonShown_ = true;
  emit(std::string(kind == BalloonKind::Info ? "info: " : "error: ") + text);
}

void HeadlessSurface::enableCommand(ShellCommand command, bool enabled) { enabled_[command] = enabled; }

void HeadlessSurface::removeTrayIcon() {}

std::optional<std::string> HeadlessSurface::inputDialog(const std::string&, const std::string&, const std::string&) {
  return std::nullopt;  // no dialogs here: the port arrives with the command
}

void HeadlessSurface::errorBox(const std::string& title, const std::string& text) {
  errorBoxShown_ = true;
  emit("error box: " + title + ": " + text);
}

void HeadlessSurface::run(ShellCommands& commands) {
  while (!quit_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info;
      if (::read(signalFd_, &info, sizeof info) == sizeof info) commands.Sair1Click();
      continue;
    }
    if (fds[0].revents & POLLIN) {
      int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      serveClient(client, commands);
      ::close(client);
    }
  }
}

void HeadlessSurface::serveClient(int client, ShellCommands& commands) {
  // Only this user's programs may command the server.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) return;
  std::string line = receiveLine(client);
  std::string reply;
  for (const auto& l : runCommand(line, commands)) reply += l + "\n";
  sendAll(client, reply);
}

std::vector<std::string> HeadlessSurface::runCommand(const std::string& line, ShellCommands& commands) {
  std::vector<std::string> lines;
  capture_ = &lines;
  errorBoxShown_ = errorBalloonShown_ = false;
  std::string verb = line.substr(0, line.find(' '));
  std::string outcome = control::kOk;
  auto refuse = [&](const std::string& reason) { outcome = std::string(control::kRefused) + ": " + reason; };
  if (verb == control::kPorta && line.size() > verb.size()) {
    commands.definirPorta(line.substr(verb.size() + 1));  // the text as typed, blanks and all
  } else if (verb == control::kIniciar) {
    if (enabled_[ShellCommand::Iniciar]) {
      commands.Iniciar1Click();
    } else {
      refuse("o servidor já está em execução");
    }
  } else if (verb == control::kParar) {
    if (enabled_[ShellCommand::Parar]) {
      commands.Parar1Click();
    } else {
      refuse("o servidor já está parado");
    }
  } else if (verb == control::kSair) {
    commands.Sair1Click();
  } else if (verb == control::kEstado) {
    lines.push_back("tooltip: " + tooltip_);
  } else {
    refuse("comando desconhecido: " + line);
  }
  capture_ = nullptr;
  if (outcome == control::kOk && errorBoxShown_) refuse("ver a mensagem de erro");
  if (outcome == control::kOk && errorBalloonShown_) outcome = control::kFailed;
  lines.push_back(outcome);
  return lines;
}

}  // namespace vantel
