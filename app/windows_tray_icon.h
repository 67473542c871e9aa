// The Windows surface's icon in the notification area, with its tooltip and balloons. It speaks
// NOTIFYICON_VERSION_4 when the shell takes it, and the classic callback when it does not: with
// version 4 the menu opens on WM_CONTEXTMENU (a right click, or the menu key on the focused icon),
// in the classic callback on WM_RBUTTONUP. Each call names the window that owns the icon; the
// tray reports on the icon to that window with kTrayCallbackMessage.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "app/shell_surface.h"

namespace vantel {

inline constexpr UINT kTrayCallbackMessage = WM_APP + 1;

class WindowsTrayIcon {
 public:
  WindowsTrayIcon() = default;
  ~WindowsTrayIcon();
  WindowsTrayIcon(const WindowsTrayIcon&) = delete;
  WindowsTrayIcon& operator=(const WindowsTrayIcon&) = delete;

  // Loads the program's icon at the small icon size; the standard application icon for a program
  // built without its resources.
  void loadImage(HINSTANCE instance);

  // Puts the icon in the tray with `tooltip`, or gives the icon there the tooltip. When there is no
  // tray yet, the icon is added when the tray announces itself (trayCreated).
  void show(HWND window, const std::string& tooltip);
  void setTooltip(HWND window, const std::string& text);
  // A balloon from the icon; nothing when the tray does not hold the icon.
  void showBalloon(HWND window, const std::string& title, const std::string& text, BalloonKind kind,
                   int timeoutMs) const;
  // Takes the icon out of the tray; the tray's restarts do not bring it back.
  void remove(HWND window);

  // The tray (re)started ("TaskbarCreated"): it holds no icon of ours any more.
  void trayCreated(HWND window);

  // Where the menu opens for this report of the tray (kTrayCallbackMessage's parameters); nothing
  // when the event opens no menu.
  std::optional<POINT> menuPosition(WPARAM wParam, LPARAM lParam) const;

 private:
  void addIcon(HWND window);
  void deleteIcon(HWND window);
  void updateTooltip(HWND window);

  HICON image_ = nullptr;
  bool ownsImage_ = false;
  std::string tooltip_;
  bool wanted_ = false;    // shown and not removed since
  bool inTray_ = false;    // the tray holds it
  bool version4_ = false;  // the tray speaks NOTIFYICON_VERSION_4 to it
};

}  // namespace vantel
