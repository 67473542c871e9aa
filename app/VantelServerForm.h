// `TVantelServerForm`: the shell's main form. It owns the HTTP server and the shell state, runs the
// start-up and the shutdown in their order, carries out the operator's four commands, and shows
// every state through its surface. Everything here runs on the main thread, one command at a time.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/controlled_server.h"
#include "app/shell_surface.h"

namespace vantel {

struct ServerFormSettings {
  std::filesystem::path settingsFile;   // VantelWebService.ini beside the executable
  std::string executableName;           // for the title of the general error box
  std::function<void()> schemaCheck;    // the start-up check of the database
  // How long the start-up waits for the check before it goes on without it.
  std::chrono::milliseconds schemaCheckPatience{2000};
};

class TVantelServerForm : public ShellCommands {
 public:
  // Shows the tray icon in its initial state: the bare title, every command enabled.
  TVantelServerForm(ShellSurface& surface, ServerMaker makeServer, ServerFormSettings settings);

  // Start-up: schema check, port from the settings file, server created and started, first state.
  // The check runs on a thread of its own: a database that keeps it waiting holds up the start-up
  // for schemaCheckPatience at most, and the operator is told that it goes on meanwhile.
  void FormCreate();
  // Shutdown: the server stopped and released (a stop that times out shows the general error box).
  void FormDestroy();

  void DefinirPorta1Click() override;
  void definirPorta(const std::optional<std::string>& typed) override;
  void Iniciar1Click() override;
  void Parar1Click() override;
  void Sair1Click() override;
  std::string statusText() override;

  bool serverActive() const { return server_ && server_->isActive(); }
  // After FormDestroy: its stop gave up, so handlers may still be running, or the start-up check of
  // the database is still waiting on it; the process must then end without destroying anything
  // they may still read.
  bool shutdownGaveUp() const;

 private:
  // Starts the schema check; true when it ended within its patience.
  bool checkSchema();
  void enterRunning(const std::string& port);
  // The settings read at start, into the log.
  void logSettings(int port) const;
  void enterStoppedAfterFailedStart(const std::string& port, const std::exception& why);
  void enterStoppedByOperator();
  void setPortCommand(const std::string& typed);
  // Stops the server; a stop that gave up is rethrown after the state shown is made to agree with
  // whether the server still listens.
  void stopServer();
  // Runs a command; an error that escapes it is shown in the general error box.
  void guarded(const std::function<void()>& command);

  ShellSurface& surface_;
  ServerMaker makeServer_;
  ServerFormSettings settings_;
  std::unique_ptr<ControlledServer> server_;
  std::future<void> schemaCheck_;  // while the check may still run
  std::chrono::system_clock::time_point stateSince_ = std::chrono::system_clock::now();
};

// The general error box: the error's text with "." added when its last character sorts after ".",
// titled with the executable's name up to its first ".", every letter after the first in lower case.
std::string errorBoxText(const std::string& message);
std::string errorBoxTitle(const std::string& executableName);

}  // namespace vantel
