// A stand-in shell for checking the desktop surface from outside: it shows the tray icon, enters
// Running on port 2001 as start-up would, then serves the menu through the surface's message loop
// with the server states' texts and enabled flags (no real server is started). Each command it
// serves is also written to standard output. Port 2009 plays a port held by another program: a
// start on it fails. Exits 0 after "Sair", 2 without a graphical session.
#include <charconv>
#include <iostream>
#include <optional>
#include <string>

#include "app/desktop_surface.h"
#include "app/server_texts.h"
#include "app/settings_file.h"

namespace {

using namespace vantel;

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
  std::unique_ptr<ShellSurface> surface = makeDesktopSurface();
  if (!surface) {
    std::cerr << "desktop_surface_probe: no graphical session" << std::endl;
    return 2;
  }
  ProbeShell shell(*surface);
  surface->showTrayIcon(kAppTitle);
  shell.Iniciar1Click();
  surface->run(shell);
  surface->removeTrayIcon();
  std::cout << "ended" << std::endl;
  return 0;
}
