// The pop-up menu of the Windows surface's tray icon: "Estado do servidor..." first and always
// offered, then the four commands, each enabled or greyed as the shell last said. It is the
// standard tray pop-up: the window is brought to the foreground before it opens and WM_NULL is
// posted after it, so it closes when the user clicks elsewhere. A choice comes back to the window
// as WM_COMMAND with the entry's id (windows_menu_ids.h).
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <optional>

#include "app/shell_surface.h"

namespace vantel {

class TrayMenu {
 public:
  static constexpr std::size_t kCommandCount = 4;

  // The command a menu id stands for; nothing for any other id (the status window's too).
  static std::optional<ShellCommand> commandOf(unsigned short id);

  void enable(ShellCommand command, bool enabled) { enabled_[indexOf(command)] = enabled; }
  bool offers(ShellCommand command) const { return enabled_[indexOf(command)]; }

  // True while the menu is open (its own loop runs inside show()).
  bool isOpen() const { return open_; }

  // Opens the menu at `at` for `window` and returns when it closes; false when it could not be
  // made.
  bool show(HWND window, POINT at);

  // Closes the menu when it is open.
  void close() const;

 private:
  static std::size_t indexOf(ShellCommand command) { return static_cast<std::size_t>(command); }

  std::array<bool, kCommandCount> enabled_{true, true, true, true};
  bool open_ = false;
};

}  // namespace vantel
