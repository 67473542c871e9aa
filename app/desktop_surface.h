// The shell's surface on a graphical desktop: a tray icon (an indicator on the StatusNotifier
// tray) whose menu carries the status window and the four commands, its title as the tooltip,
// desktop notifications as balloons, GTK dialogs for the port and for errors, and the read-only
// status window (not modal, one at a time). Every call, and every command it serves, runs on the
// thread that initialised GTK (the one that asked desktopSessionAvailable()).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/shell_surface.h"

namespace vantel {

// True when a graphical session is at hand: DISPLAY or WAYLAND_DISPLAY is set and GTK opens it.
// The first call initialises GTK (leaving the process locale alone) and the notification client;
// later calls return the same answer.
bool desktopSessionAvailable();

// The desktop surface, or nothing when no graphical session is available.
std::unique_ptr<ShellSurface> makeDesktopSurface();

class DesktopSurface : public ShellSurface {
 public:
  // Requires desktopSessionAvailable() to have returned true.
  DesktopSurface();
  ~DesktopSurface() override;
  DesktopSurface(const DesktopSurface&) = delete;
  DesktopSurface& operator=(const DesktopSurface&) = delete;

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

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace vantel
