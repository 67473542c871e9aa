// A stand-in shell for checking the Windows surface from outside: like the program's main, it
// first ends at once when another copy runs ("another copy runs", exit 0); otherwise it makes the
// surface, shows the tray icon, enters Running on port 2001 as start-up would (tooltip and balloon),
// then serves the commands through the surface's message loop with the server states' texts and
// enabled flags (no real server is started). Each command it serves is written to standard output,
// one line each. Port 2009 plays a port held by another program: a start on it fails.
// Its shutdown ("ended") runs after the loop, or from the surface when the session ends (then
// after a line "session end").
// Exits 0 after "Sair" (or WM_CLOSE, or the end of the session), 2 when the surface cannot be made.
#include <charconv>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "app/server_texts.h"
#include "app/windows_surface.h"

namespace {

using namespace vantel;

bool isTcpPort(int port) { return port > 0 && port < 65536; }

class ProbeShell : public ShellCommands {
 public:
  explicit ProbeShell(ShellSurface& surface) : surface_(surface) {}

  void DefinirPorta1Click() override {
    say("DefinirPorta");
    definirPorta(surface_.inputDialog(kPortDialogTitle, kPortDialogPrompt, std::to_string(port_)));
  }

  // Decimal ports only, after leading blanks, within the ports a server can listen on: enough to
  // tell a typed port from a bad one.
  void definirPorta(const std::optional<std::string>& typed) override {
    if (!typed) return say("cancelled");
    std::size_t digits = typed->find_first_not_of(' ');
    int value = 0;
    const char* first = typed->data() + (digits == std::string::npos ? typed->size() : digits);
    const char* last = typed->data() + typed->size();
    auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last || !isTcpPort(value)) {
      surface_.errorBox(kInvalidPortTitle, kInvalidPortText);
      return say("refused");
    }
    port_ = value;
    say("port " + std::to_string(port_));
    if (running_) start(*typed);
  }

  void Iniciar1Click() override {
    say("Iniciar");
    start(std::to_string(port_));
  }

  void Parar1Click() override {
    say("Parar");
    running_ = false;
    enterStopped(kStoppedBalloon, BalloonKind::Info);
  }

  void Sair1Click() override {
    say("Sair");
    surface_.quit();
  }

 private:
  static constexpr int kPortHeldElsewhere = 2009;

  void start(const std::string& portText) {
    running_ = port_ != kPortHeldElsewhere;
    if (running_)
      enterRunning(portText);
    else
      enterStopped(failedStartBalloon(portText), BalloonKind::Error);
  }

  void enterStopped(const std::string& balloon, BalloonKind kind) {
    surface_.enableCommand(ShellCommand::Iniciar, true);
    surface_.enableCommand(ShellCommand::Parar, false);
    surface_.setTooltip(stoppedTooltip());
    surface_.showBalloon(kBalloonTitle, balloon, kind, kBalloonTimeoutMs);
  }

  void enterRunning(const std::string& portText) {
    surface_.enableCommand(ShellCommand::Iniciar, false);
    surface_.enableCommand(ShellCommand::Parar, true);
    surface_.setTooltip(runningTooltip(portText));
    surface_.showBalloon(kBalloonTitle, runningBalloon(portText), BalloonKind::Info, kBalloonTimeoutMs);
  }

  static void say(const std::string& line) { std::cout << line << std::endl; }

  ShellSurface& surface_;
  int port_ = 2001;
  bool running_ = false;
};

}  // namespace

int main() {
  if (anotherCopyRuns()) {
    std::cout << "another copy runs" << std::endl;
    return 0;
  }
  std::unique_ptr<WindowsSurface> surface;
  try {
    surface = makeWindowsSurface();
  } catch (const std::exception& e) {
    std::cerr << "windows_surface_probe: " << e.what() << std::endl;
    return 2;
  }
  ProbeShell shell(*surface);
  // What the program does once the loop has ended; at the end of the session, the surface runs
  // it before it answers Windows.
  bool ended = false;
  auto shutdown = [&] {
    if (ended) return;
    ended = true;
    surface->removeTrayIcon();
    std::cout << "ended" << std::endl;
  };
  surface->setSessionEndAction([&] {
    std::cout << "session end" << std::endl;
    shutdown();
  });
  surface->showTrayIcon(kAppTitle);
  shell.Iniciar1Click();
  surface->run(shell);
  shutdown();
  return 0;
}
