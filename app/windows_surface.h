// The shell's surface on Windows: a hidden top-level window of class "TVantelServerForm", titled
// "Vantel - Servidor Mobile", owns a notification-area icon with the tooltip, the balloons and the
// pop-up menu of the status window and the four commands; dialogs are modal to it, the read-only
// status window is not (one at a time, brought to the front with a fresh text when asked for
// again). Menu choices and commands posted by other programs arrive at that window as WM_COMMAND
// (windows_menu_ids.h) and are served one at a time by run()'s message loop; a choice made while a
// command is still running (a dialog spins the loop again) waits until it ends. WM_CLOSE and the
// end of the Windows session act as "Sair", and cancel a dialog still open. Every call, and every
// command it serves, runs on the thread that made the surface.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell_surface.h"

namespace vantel {

// True when the program already runs in this session: a top-level window of the server's class
// and title exists.
bool anotherCopyRuns();

class WindowsSurface;

// The Windows surface; throws std::runtime_error when its window cannot be made.
std::unique_ptr<WindowsSurface> makeWindowsSurface();

class WindowsSurface : public ShellSurface {
 public:
  WindowsSurface();
  ~WindowsSurface() override;
  WindowsSurface(const WindowsSurface&) = delete;
  WindowsSurface& operator=(const WindowsSurface&) = delete;

  void showTrayIcon(const std::string& tooltip) override;
  void setTooltip(const std::string& text) override;
  void showBalloon(const std::string& title, const std::string& text, BalloonKind kind, int timeoutMs) override;
  void enableCommand(ShellCommand command, bool enabled) override;
  void removeTrayIcon() override;

  std::optional<std::string> inputDialog(const std::string& title, const std::string& prompt,
                                         const std::string& initial) override;
  void errorBox(const std::string& title, const std::string& text) override;

  void run(ShellCommands& commands) override;
  void quit() override;

  // What the program does after run() returns (its shutdown). When Windows ends the session, it
  // may end the process as soon as the window has answered WM_ENDSESSION, so run() may never
  // return: the surface then serves "Sair" and runs this action before it answers, once, while a
  // command waiting on a cancelled dialog may still be on the stack below it. The action must
  // therefore be harmless to run again after run() returns.
  void setSessionEndAction(std::function<void()> action);

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace vantel
