// The notification-area icon of the Windows surface: added, brought up to date and deleted through
// Shell_NotifyIconW, with texts cut to the tray's fixed fields.
#include "app/windows_tray_icon.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "app/windows/resource_ids.h"
#include "app/windows_menu_ids.h"
#include "app/windows_shown_text.h"

namespace vantel {

namespace {

// Fills one of the tray's fixed text fields, cut to fit with its closing NUL.
template <std::size_t N>
void fill(WCHAR (&field)[N], std::string_view utf8) {
  std::u16string shown = shownUtf16(utf8, N - 1);
  std::copy(shown.begin(), shown.end(), field);
  field[shown.size()] = L'\0';
}

// The icon's data with `flags`: the icon of `window` with the program's icon id.
NOTIFYICONDATAW iconData(HWND window, UINT flags) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kTrayIconId;
  data.uFlags = flags;
  return data;
}

}  // namespace

WindowsTrayIcon::~WindowsTrayIcon() {
  if (image_ && ownsImage_) DestroyIcon(image_);
}

void WindowsTrayIcon::loadImage(HINSTANCE instance) {
  image_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_VANTEL), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  ownsImage_ = image_ != nullptr;
  if (!image_) image_ = LoadIconW(nullptr, IDI_APPLICATION);  // a program built without its resources
}

void WindowsTrayIcon::show(HWND window, const std::string& tooltip) {
  tooltip_ = tooltip;
  wanted_ = true;
  if (inTray_)
    updateTooltip(window);
  else
    addIcon(window);
}

void WindowsTrayIcon::setTooltip(HWND window, const std::string& text) {
  tooltip_ = text;
  updateTooltip(window);
}

void WindowsTrayIcon::showBalloon(HWND window, const std::string& title, const std::string& text, BalloonKind kind,
                                  int timeoutMs) const {
  if (!inTray_) return;  // a balloon comes from the icon
  NOTIFYICONDATAW data = iconData(window, NIF_INFO);
  fill(data.szInfoTitle, title);
  fill(data.szInfo, text);
  data.uTimeout = static_cast<UINT>(timeoutMs);
  data.dwInfoFlags = kind == BalloonKind::Error ? NIIF_ERROR : NIIF_INFO;
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

void WindowsTrayIcon::remove(HWND window) {
  wanted_ = false;
  deleteIcon(window);
}

void WindowsTrayIcon::trayCreated(HWND window) {
  if (wanted_) addIcon(window);
}

std::optional<POINT> WindowsTrayIcon::menuPosition(WPARAM wParam, LPARAM lParam) const {
  UINT event = version4_ ? LOWORD(lParam) : static_cast<UINT>(lParam);
  if (version4_ && event == WM_CONTEXTMENU) return POINT{GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)};
  if (!version4_ && event == WM_RBUTTONUP) {
    POINT at{};
    GetCursorPos(&at);
    return at;
  }
  return std::nullopt;
}

// Puts the icon in the tray with the current tooltip. When the tray still holds it (the tray
// announced itself again without having restarted), it is brought up to date instead.
void WindowsTrayIcon::addIcon(HWND window) {
  NOTIFYICONDATAW data = iconData(window, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = image_;
  fill(data.szTip, tooltip_);
  inTray_ = Shell_NotifyIconW(NIM_ADD, &data) || Shell_NotifyIconW(NIM_MODIFY, &data);
  if (!inTray_) return;  // no tray yet: the icon is added when the tray announces itself
  data.uVersion = NOTIFYICON_VERSION_4;
  version4_ = Shell_NotifyIconW(NIM_SETVERSION, &data);
}

void WindowsTrayIcon::deleteIcon(HWND window) {
  if (!inTray_) return;
  NOTIFYICONDATAW data = iconData(window, 0);
  Shell_NotifyIconW(NIM_DELETE, &data);
  inTray_ = false;
}

void WindowsTrayIcon::updateTooltip(HWND window) {
  if (!inTray_) return;
  NOTIFYICONDATAW data = iconData(window, NIF_TIP | NIF_SHOWTIP);
  fill(data.szTip, tooltip_);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

}  // namespace vantel
