// The surface of a machine without a desktop: every change of the tooltip and every balloon is a
// line on standard output ("tooltip: ...", "info: ...", "error: ..."), error boxes too
// ("error box: <title>: <text>"); the operator's commands arrive over a local control socket
// (see control_protocol.h, driven by vantelctl), and SIGTERM or SIGINT act as "Sair".
// The loop never waits on one client: the control connections are non-blocking, each with its
// own deadline, at most control::kMaxClients at a time, so a slow or silent client delays neither
// the stop signals nor the commands of others.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell_surface.h"

namespace vantel {

class HeadlessSurface : public ShellSurface {
 public:
  // Listens on the socket path (replacing a stale socket; the caller holds the instance claim).
  // SIGTERM and SIGINT must already be blocked in every thread.
  HeadlessSurface(std::filesystem::path socketPath, std::ostream& out);
  ~HeadlessSurface() override;

  void showTrayIcon(const std::string& tooltip) override;
  void setTooltip(const std::string& text) override;
  void showBalloon(const std::string& title, const std::string& text, BalloonKind kind, int timeoutMs) override;
  void enableCommand(ShellCommand command, bool enabled) override;
  void removeTrayIcon() override;
  std::optional<std::string> inputDialog(const std::string& title, const std::string& prompt,
                                         const std::string& initial) override;
  void errorBox(const std::string& title, const std::string& text) override;
  void run(ShellCommands& commands) override;
  void quit() override { quit_ = true; }

 private:
  // One control connection and where its exchange stands.
  struct Client {
    int fd = -1;
    std::chrono::steady_clock::time_point deadline;
    std::string received;  // the command line so far
    std::string reply;     // the answer still to be sent, once the command has run
    bool answered = false;
  };

  void emit(const std::string& line);
  void acceptClients();
  // Reads what the client sent and serves its command once the line is whole; false when the
  // connection is done with.
  bool readFrom(Client& client, ShellCommands& commands);
  // Sends what is left of the answer; false when the connection is done with.
  bool writeTo(Client& client);
  void answer(Client& client, const std::string& line, ShellCommands& commands);
  std::vector<std::string> runCommand(const std::string& line, ShellCommands& commands);
  int pollTimeoutMs() const;

  std::filesystem::path socketPath_;
  std::ostream& out_;
  int listenFd_ = -1;
  int signalFd_ = -1;
  std::vector<Client> clients_;
  bool quit_ = false;
  std::string tooltip_;
  std::map<ShellCommand, bool> enabled_;
  std::vector<std::string>* capture_ = nullptr;  // the lines of the command being served
  bool errorBoxShown_ = false;
  bool errorBalloonShown_ = false;
};

}  // namespace vantel
