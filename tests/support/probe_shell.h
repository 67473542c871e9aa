// The stand-in shell of the surface probes: it serves the menu with the server states' texts and
// enabled flags, as the program's form does, without starting a server, and writes each command it
// serves to standard output, one line each. Port 2009 plays a port held by another program: a
// start on it fails.
#pragma once

#include <charconv>
#include <iostream>
#include <optional>
#include <string>

#include "app/server_texts.h"
#include "app/shell_surface.h"

namespace vantel::test {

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
    if (first == last || error != std::errc() || end != last || (value <= 0 || value > 65535)) {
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

  // A status of the probe's own, with the state and port it plays.
  std::string statusText() override {
    say("Estado");
    return std::string("Vantel Web Service (sonda)\nEstado: ") + (running_ ? "em execução" : "parado") +
           "\nPorta: " + std::to_string(port_) + "\nChamadas atendidas: 0";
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

}  // namespace vantel::test
