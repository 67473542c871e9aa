/*
 * Drives one HTTP server from start-up to shutdown for an operator. FormCreate reads the port,
 * makes the server and starts it; the start, stop and port commands then act on that server and
 * report through the enter functions, which keep the menu, tooltip, balloon and stateSince_ in
 * step. Those commands run inside guarded, so an error that escapes them ends in an error box.
 * They use server_ without testing it, so FormCreate must have made the server first, while
 * statusText and serverActive also work without one.
 */
#include "app/VantelServerForm.h"

#include <cctype>
#include <exception>
#include <thread>

#include "app/server_texts.h"
#include "app/settings_file.h"
#include "app/status_report.h"
#include "base/text_encoding.h"
#include "diagnostics/diagnostic_log.h"

namespace vantel {

std::string errorBoxText(const std::string& message) {
  // The cast keeps bytes from 0x80 up, such as the end of an accented letter in UTF-8, above '.'
  // where char is signed. "Timeout" becomes "Timeout.", while a text ending in "!" or ")" stays as
  // it is, since both sort before '.'.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string errorBoxTitle(const std::string& executableName) {
  // Without a '.' find gives npos and the whole name is kept. "MYSERVER.Main.exe" gives
  // "MYSERVER", then "Myserver".
  std::string title = executableName.substr(0, executableName.find('.'));
  for (size_t i = 1; i < title.size(); ++i) {
    title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
  }
  return title;
}

TVantelServerForm::TVantelServerForm(ShellSurface& surface, ServerMaker makeServer, ServerFormSettings settings)
    : surface_(surface), makeServer_(std::move(makeServer)), settings_(std::move(settings)) {
  surface_.showTrayIcon(kAppTitle);
  // Iniciar and Parar are both enabled only until the first state is entered; each enter function
  // leaves exactly one of them on.
  for (auto c : {ShellCommand::DefinirPorta, ShellCommand::Iniciar, ShellCommand::Parar, ShellCommand::Sair}) {
    surface_.enableCommand(c, true);
  }
}

bool TVantelServerForm::checkSchema() {
  // The thread holds the task alone: a check stuck on the database outlives the form harmlessly.
  std::packaged_task<void()> task(settings_.schemaCheck);
  // The future has to be taken before the task is moved into the thread. Unlike one from
  // std::async, it does not block when destroyed.
  schemaCheck_ = task.get_future();
  std::thread(std::move(task)).detach();
  if (schemaCheck_.wait_for(settings_.schemaCheckPatience) != std::future_status::ready) {
    diag::logEvent(diag::Level::Warning, "database.schema_check_waiting",
                   {{"waited", std::chrono::duration<double>(settings_.schemaCheckPatience)}});
    // The future stays valid on this path, so shutdownGaveUp can still ask whether the check has
    // ended.
    return false;
  }
  try {
    // get() rethrows what the check threw and leaves the future invalid, so a finished check no
    // longer counts in shutdownGaveUp.
    schemaCheck_.get();  // the check tells the log what it did
  } catch (const std::exception& e) {
    // The database client itself is missing: the service answers with its connection-failure
    // texts, and the operator's commands still act on a real server.
    diag::logEvent(diag::Level::Error, "database.schema_check_failed", {{"reason", e.what()}});
  }
  // True means that the check ended, even if it ended with an exception.
  return true;
}

bool TVantelServerForm::shutdownGaveUp() const {
  // valid() comes first because a future without a state must not be waited on; the wait of zero
  // seconds only polls.
  bool checking = schemaCheck_.valid() && schemaCheck_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  return server_ != nullptr || checking;
}

void TVantelServerForm::FormCreate() {
  // An empty schemaCheck counts as checked, so no waiting balloon follows.
  bool checked = !settings_.schemaCheck || checkSchema();
  int port = readPort(settings_.settingsFile);
  logSettings(port);
  server_ = makeServer_();
  server_->setPort(port);
  std::string n = std::to_string(port);
  try {
    server_->start();
    enterRunning(n);
  } catch (const std::exception& e) {
    enterStoppedAfterFailedStart(n, e);
  }
  // Comes after the start's own balloon, which would otherwise replace this one on the desktop.
  if (!checked) surface_.showBalloon(kBalloonTitle, kSchemaCheckWaitingBalloon, BalloonKind::Info, kBalloonTimeoutMs);
}

void TVantelServerForm::FormDestroy() {
  guarded([this] {
    if (server_) {
      // Read before the stop, because afterwards nothing tells whether the server had been
      // running.
      bool active = server_->isActive();
      try {
        server_->stop();
      } catch (const std::exception& e) {
        diag::logEvent(diag::Level::Error, "server.stop_gave_up", {{"reason", e.what()}});
        // Leaves server_ set, which is what shutdownGaveUp looks for, and lets guarded show the
        // error.
        throw;
      }
      server_.reset();
      if (active) diag::logEvent(diag::Level::Info, "server.stopped", {{"by", "exit"}});
    }
  });
}

void TVantelServerForm::logSettings(int port) const {
  std::string networks = "all";
  try {
    // With no value in the file, the log says "all".
    if (auto text = readClientNetworks(settings_.settingsFile)) networks = *text;
  } catch (const SettingsError& e) {
    diag::logEvent(diag::Level::Error, "settings.unreadable", {{"key", kClientsKey}, {"reason", e.what()}});
    networks = "unreadable";
  }
  diag::logEvent(diag::Level::Info, "settings.read",
                 {{"file", utf8OfPath(settings_.settingsFile)}, {"port", port}, {"allowed_networks", networks}});
}

void TVantelServerForm::enterRunning(const std::string& port) {
  stateSince_ = std::chrono::system_clock::now();
  diag::logEvent(diag::Level::Info, "server.started", {{"port", port}});
  surface_.enableCommand(ShellCommand::Iniciar, false);
  surface_.enableCommand(ShellCommand::Parar, true);
  surface_.setTooltip(runningTooltip(port));
  surface_.showBalloon(kBalloonTitle, runningBalloon(port), BalloonKind::Info, kBalloonTimeoutMs);
}

void TVantelServerForm::enterStoppedAfterFailedStart(const std::string& port, const std::exception& why) {
  stateSince_ = std::chrono::system_clock::now();
  surface_.enableCommand(ShellCommand::Iniciar, true);
  surface_.enableCommand(ShellCommand::Parar, false);
  surface_.setTooltip(stoppedTooltip());
  // A setting the server cannot use says so itself; any other failure is the port's.
  bool setting = dynamic_cast<const SettingsError*>(&why) != nullptr;
  diag::logEvent(diag::Level::Error, "server.start_failed", {{"port", port}, {"reason", why.what()}});
  // The port's balloon carries no reason; that goes to the log line above.
  surface_.showBalloon(kBalloonTitle, setting ? why.what() : failedStartBalloon(port), BalloonKind::Error,
                       kBalloonTimeoutMs);
}

void TVantelServerForm::enterStoppedByOperator() {
  stateSince_ = std::chrono::system_clock::now();
  diag::logEvent(diag::Level::Info, "server.stopped", {{"by", "operator"}});
  surface_.enableCommand(ShellCommand::Iniciar, true);
  surface_.enableCommand(ShellCommand::Parar, false);
  surface_.setTooltip(stoppedTooltip());
  surface_.showBalloon(kBalloonTitle, kStoppedBalloon, BalloonKind::Info, kBalloonTimeoutMs);
}

// Catches std::exception and types derived from it; anything else passes through to the caller.
void TVantelServerForm::guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    surface_.errorBox(errorBoxTitle(settings_.executableName), errorBoxText(e.what()));
  }
}

void TVantelServerForm::DefinirPorta1Click() {
  guarded([this] {
    auto typed = surface_.inputDialog(kPortDialogTitle, kPortDialogPrompt, std::to_string(server_->port()));
    if (typed) setPortCommand(*typed);
  });
}

// The same command for text already at hand, without the dialog; an empty optional does nothing,
// like a cancelled dialog.
void TVantelServerForm::definirPorta(const std::optional<std::string>& typed) {
  guarded([&] {
    if (typed) setPortCommand(*typed);
  });
}

void TVantelServerForm::setPortCommand(const std::string& typed) {
  // A port no server can listen on is refused before anything is written or stopped: saved, it
  // would only make this restart and every later start fail.
  auto port = parsePortNumber(typed);
  if (!port || !isTcpPort(*port)) {
    surface_.errorBox(kInvalidPortTitle, kInvalidPortText);
    return;
  }
  // Written before the server is touched: if the write throws, the server goes on as it was on its
  // old port.
  writePort(settings_.settingsFile, *port);
  diag::logEvent(diag::Level::Info, "server.port_changed", {{"from", server_->port()}, {"to", *port}});
  if (server_->isActive()) {
    try {
      stopServer();
    } catch (const std::exception&) {
      // A server that still listens keeps its port, and the new one waits in the settings file.
      if (!server_->isActive()) server_->setPort(*port);  // "Iniciar" then starts on the new port
      throw;
    }
    // Reached only after a completed stop; the assignment then destroys the old server. With 8080
    // running and "9090" typed, 9090 is saved, 8080 stopped and a new server started on 9090.
    server_ = makeServer_();
    server_->setPort(*port);
    try {
      server_->start();
      enterRunning(typed);
    } catch (const std::exception& e) {
      enterStoppedAfterFailedStart(typed, e);
    }
  } else {
    // A stopped server only takes note of the port; the state shown does not change.
    server_->setPort(*port);
  }
}

void TVantelServerForm::Iniciar1Click() {
  guarded([this] {
    std::string n = std::to_string(server_->port());
    try {
      server_->start();
      enterRunning(n);
    } catch (const std::exception& e) {
      // A failed start is handled here, so it shows a balloon and not guarded's error box.
      enterStoppedAfterFailedStart(n, e);
    }
  });
}

void TVantelServerForm::Parar1Click() {
  guarded([this] {
    stopServer();
    // Skipped when stopServer throws, as it has by then corrected the state itself if needed.
    enterStoppedByOperator();
  });
}

// Shows no state when the stop succeeds: Parar reports a stop, while a port change goes straight
// on to a new start.
void TVantelServerForm::stopServer() {
  try {
    server_->stop();
  } catch (const std::exception& e) {
    diag::logEvent(diag::Level::Error, "server.stop_gave_up", {{"reason", e.what()}});
    // A stop that gave up leaves the server listening as before, and the state shown stays true.
    // Only when it could not even listen again is it stopped, and shown so.
    if (!server_->isActive()) enterStoppedByOperator();
    throw;
  }
}

void TVantelServerForm::Sair1Click() { surface_.quit(); }

std::string TVantelServerForm::statusText() {
  // Before FormCreate and after a completed FormDestroy there is no server, so the port comes from
  // the settings file.
  return statusReport({serverActive(), server_ ? server_->port() : readPort(settings_.settingsFile), stateSince_});
}

}  // namespace vantel
