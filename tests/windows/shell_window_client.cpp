// Drives the running Windows server from outside, as the tray menu and Windows do: it finds the
// server's hidden window by its class and title and posts it the menu's commands or WM_CLOSE.
//
//   shell_window_client find            exit 0 when the window exists, 1 when not
//   shell_window_client port|start|stop|quit
//                                       posts WM_COMMAND with the menu id of "Definir Porta...",
//                                       "Iniciar", "Parar" or "Sair"; exit 0 when posted
//   shell_window_client close           posts WM_CLOSE; exit 0 when posted
//   shell_window_client drop-icon       takes the window's icon out of the tray, as a tray that
//                                       restarts loses it; exit 0 when the tray took it out
//   shell_window_client taskbar-created posts the tray's "TaskbarCreated" announcement, as a tray
//                                       that (re)started does; exit 0 when posted
//   shell_window_client wait-gone MS    exit 0 when the window is gone within MS milliseconds, 1 when not
//
// Commands are posted, never sent: a command that opens a dialog would otherwise hold this program
// until the dialog is answered. Exit 1 when the window is not there, 2 on a usage error or when
// posting fails.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>

#include "app/windows_menu_ids.h"
#include "database/text_encoding.h"

namespace {

using namespace vantel;

constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kFailed = 2;

HWND serverWindow() {
  std::u16string title = utf8ToUtf16(kServerWindowTitle);
  return FindWindowW(kServerWindowClass, std::wstring(title.begin(), title.end()).c_str());
}

int usage() {
  std::fwprintf(stderr, L"usage: shell_window_client find|port|start|stop|quit|close|drop-icon|taskbar-created|wait-gone MS\n");
  return kFailed;
}

int post(UINT message, WPARAM wParam) {
  HWND window = serverWindow();
  if (!window) {
    std::fwprintf(stderr, L"shell_window_client: the server's window is not there\n");
    return kNotFound;
  }
  if (!PostMessageW(window, message, wParam, 0)) {
    std::fwprintf(stderr, L"shell_window_client: posting failed (error %lu)\n", GetLastError());
    return kFailed;
  }
  return kFound;
}

int dropIcon() {
  HWND window = serverWindow();
  if (!window) return kNotFound;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kTrayIconId;
  return Shell_NotifyIconW(NIM_DELETE, &data) ? kFound : kFailed;
}

int waitGone(const wchar_t* milliseconds) {
  wchar_t* end = nullptr;
  unsigned long wait = std::wcstoul(milliseconds, &end, 10);
  if (end == milliseconds || *end != L'\0') return usage();
  ULONGLONG deadline = GetTickCount64() + wait;
  for (;;) {
    if (!serverWindow()) return kFound;
    if (GetTickCount64() >= deadline) return kNotFound;
    Sleep(20);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return usage();
  std::wstring_view command = argv[1];
  if (argc == 3 && command == L"wait-gone") return waitGone(argv[2]);
  if (argc != 2) return usage();
  if (command == L"find") return serverWindow() ? kFound : kNotFound;
  if (command == L"port") return post(WM_COMMAND, MAKEWPARAM(kMenuIdDefinirPorta, 0));
  if (command == L"start") return post(WM_COMMAND, MAKEWPARAM(kMenuIdIniciar, 0));
  if (command == L"stop") return post(WM_COMMAND, MAKEWPARAM(kMenuIdParar, 0));
  if (command == L"quit") return post(WM_COMMAND, MAKEWPARAM(kMenuIdSair, 0));
  if (command == L"close") return post(WM_CLOSE, 0);
  if (command == L"drop-icon") return dropIcon();
  if (command == L"taskbar-created") return post(RegisterWindowMessageW(L"TaskbarCreated"), 0);
  return usage();
}
