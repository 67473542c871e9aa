#include "app/headless_surface.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "app/control_protocol.h"

namespace vantel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxLine = static_cast<size_t>(control::kMaxCommandLine);

bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

void hangUp(int& fd) {
  ::close(fd);
  fd = -1;
}

}  // namespace

HeadlessSurface::HeadlessSurface(std::filesystem::path socketPath, std::ostream& out)
    : socketPath_(std::move(socketPath)), out_(out) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath_.string().size() >= sizeof address.sun_path) throw std::runtime_error("Control socket path too long");
  std::strcpy(address.sun_path, socketPath_.c_str());
  ::unlink(socketPath_.c_str());
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  mode_t previous = ::umask(077);  // the socket is the owner's alone from the moment it exists
  int bound = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::umask(previous);
  if (listenFd_ < 0 || bound != 0 || ::listen(listenFd_, control::kMaxClients) != 0) {
    throw std::runtime_error("Cannot listen on " + socketPath_.string() + ": " + std::strerror(errno));
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  signalFd_ = ::signalfd(-1, &signals, SFD_CLOEXEC);
}

HeadlessSurface::~HeadlessSurface() {
  for (const Client& client : clients_) ::close(client.fd);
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
    std::vector<pollfd> fds;
    fds.push_back({signalFd_, POLLIN, 0});
    // With every place taken, new connections wait in the socket's queue (a negative descriptor
    // is left out by poll).
    fds.push_back({clients_.size() < static_cast<size_t>(control::kMaxClients) ? listenFd_ : -1, POLLIN, 0});
    for (const Client& client : clients_) fds.push_back({client.fd, client.answered ? short(POLLOUT) : short(POLLIN), 0});
    if (::poll(fds.data(), fds.size(), pollTimeoutMs()) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info;
      if (::read(signalFd_, &info, sizeof info) == sizeof info) commands.Sair1Click();
      continue;
    }
    // The clients polled above come first in the list; clients accepted below wait for the next round.
    for (size_t i = 0; i < clients_.size() && !quit_; ++i) {
      if (fds[i + 2].revents == 0) continue;
      Client& client = clients_[i];
      bool keep = client.answered ? writeTo(client) : readFrom(client, commands);
      if (!keep) hangUp(client.fd);
    }
    // At its deadline a client is cut off. A line that came in while other commands ran still
    // counts: it is looked for once more first.
    auto now = Clock::now();
    for (Client& client : clients_) {
      if (client.fd < 0 || quit_ || now < client.deadline) continue;
      bool keep = !client.answered && readFrom(client, commands) && client.answered;
      if (!keep) hangUp(client.fd);
    }
    std::erase_if(clients_, [](const Client& client) { return client.fd < 0; });
    if (!quit_ && (fds[1].revents & POLLIN)) acceptClients();
  }
  // Ending: answers already made go out if the socket takes them now; nobody is waited for.
  for (Client& client : clients_) {
    if (client.answered) writeTo(client);
    ::close(client.fd);
  }
  clients_.clear();
}

int HeadlessSurface::pollTimeoutMs() const {
  if (clients_.empty()) return -1;
  auto first = std::min_element(clients_.begin(), clients_.end(),
                                [](const Client& a, const Client& b) { return a.deadline < b.deadline; })->deadline;
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, control::kExchangeDeadline.count()));
}

void HeadlessSurface::acceptClients() {
  while (clients_.size() < static_cast<size_t>(control::kMaxClients)) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // none waiting, or it went away
    // Only this user's programs may command the server.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
      ::close(fd);
      continue;
    }
    Client client;
    client.fd = fd;
    client.deadline = Clock::now() + control::kExchangeDeadline;
    clients_.push_back(std::move(client));
  }
}

bool HeadlessSurface::readFrom(Client& client, ShellCommands& commands) {
  char buffer[512];
  for (;;) {
    // Never more than one command line is taken in.
    ssize_t n = ::recv(client.fd, buffer, std::min(sizeof buffer, kMaxLine - client.received.size()), MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return wouldBlock();  // nothing more for now, or the connection failed
    }
    if (n == 0) {
      // The client ended its side without a line end: what it sent is its command.
      if (client.received.empty()) return false;
      answer(client, client.received, commands);
      return writeTo(client);
    }
    client.received.append(buffer, static_cast<size_t>(n));
    if (size_t end = client.received.find('\n'); end != std::string::npos) {
      std::string line = client.received.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      answer(client, line, commands);
      return writeTo(client);
    }
    if (client.received.size() >= kMaxLine) {
      // Refused whole: a cut line could run a command the client never sent.
      client.reply = std::string(control::kRefused) + ": comando demasiado longo\n";
      client.answered = true;
      client.deadline = Clock::now() + control::kExchangeDeadline;
      return writeTo(client);
    }
  }
}

void HeadlessSurface::answer(Client& client, const std::string& line, ShellCommands& commands) {
  for (const auto& l : runCommand(line, commands)) client.reply += l + "\n";
  client.answered = true;
  client.deadline = Clock::now() + control::kExchangeDeadline;
}

bool HeadlessSurface::writeTo(Client& client) {
  while (!client.reply.empty()) {
    ssize_t n = ::send(client.fd, client.reply.data(), client.reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return wouldBlock();  // the rest when the client takes it, or the connection failed
    }
    client.reply.erase(0, static_cast<size_t>(n));
  }
  return false;  // all of it sent: the exchange is over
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
  } else if (verb == control::kInfo) {
    std::string text = commands.statusText();
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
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
