// Drives the running Windows server from outside, as the tray menu and Windows do: it finds the
// server's hidden window by its class and title and posts it the menu's commands or WM_CLOSE.
//
//   shell_window_client find            exit 0 when the window exists, 1 when not
//   shell_window_client status|port|start|stop|quit
//                                       posts WM_COMMAND with the menu id of "Estado do servidor...",
//                                       "Definir Porta...", "Iniciar", "Parar" or "Sair"; exit 0
//                                       when posted
//   shell_window_client send status|port|start|stop|quit
//                                       sends the same WM_COMMAND and waits until the window has
//                                       taken it (at most 30 s): a command it serves at once has
//                                       been served, one that must wait in line is in line; exit 0
//                                       then, 2 when it was not taken in time
//   shell_window_client status-text     writes the text the status window shows (UTF-8, its lines
//                                       as it holds them); exit 0, 1 when no status window is open
//   shell_window_client close           posts WM_CLOSE; exit 0 when posted
//   shell_window_client desktop         exit 0 when a window can be made here (a display and the
//                                       desktop are ready), 1 when not
//   shell_window_client drop-icon       takes the window's icon out of the tray, as a tray that
//                                       restarts loses it; exit 0 when the tray took it out
//   shell_window_client taskbar-created posts the tray's "TaskbarCreated" announcement, as a tray
//                                       that (re)started does; exit 0 when posted
//   shell_window_client wait-gone MS    exit 0 when the window is gone within MS milliseconds, 1 when not
//
// Each of these may follow "--desktop NAME": it then acts on the window on the desktop NAME of this
// window station (as a copy in another session of the user has it) instead of on its own desktop;
// exit 1 also when there is no such desktop. "shell_window_client --desktop NAME send quit" thus
// tells by its exit code whether the copy there has taken "Sair".
//
// Commands are posted, never sent: a command that opens a dialog would otherwise hold this program
// until the dialog is answered. Exit 1 when the window is not there, 2 on a usage error or when
// posting fails.
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>

#include "app/shell_surface.h"
#include "app/windows_menu_ids.h"
#include "base/text_encoding.h"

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
  std::fwprintf(stderr, L"usage: shell_window_client [--desktop NAME] find|status|port|start|stop|quit|send COMMAND|"
                        L"status-text|close|desktop|drop-icon|taskbar-created|wait-gone MS\n");
  return kFailed;
}

// Moves this thread onto the desktop NAME, where FindWindow then looks. Done before this program
// has made any window (SetThreadDesktop refuses a thread that has one). The handle stays open for
// the rest of the program.
int useDesktop(const wchar_t* name) {
  HDESK desktop = OpenDesktopW(name, 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_WRITEOBJECTS | DESKTOP_CREATEWINDOW);
  if (!desktop) {
    DWORD error = GetLastError();
    std::fwprintf(stderr, L"shell_window_client: cannot open the desktop %ls (error %lu)\n", name, error);
    return error == ERROR_FILE_NOT_FOUND ? kNotFound : kFailed;
  }
  if (!SetThreadDesktop(desktop)) {
    std::fwprintf(stderr, L"shell_window_client: cannot move onto the desktop %ls (error %lu)\n", name,
                  GetLastError());
    CloseDesktop(desktop);
    return kFailed;
  }
  return kFound;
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

int send(UINT message, WPARAM wParam) {
  HWND window = serverWindow();
  if (!window) {
    std::fwprintf(stderr, L"shell_window_client: the server's window is not there\n");
    return kNotFound;
  }
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, 0, SMTO_NORMAL, 30000, &result)) {
    std::fwprintf(stderr, L"shell_window_client: the window did not take the message (error %lu)\n", GetLastError());
    return kFailed;
  }
  return kFound;
}

// A window of a class of this program, made and destroyed at once.
int desktopReady() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VantelDesktopCheck";
  if (!RegisterClassExW(&windowClass)) return kNotFound;
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
  if (!window) return kNotFound;
  DestroyWindow(window);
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

// The status window: a dialog of the server's window titled "Estado do servidor", whose text sits
// in its one edit control (read through WM_GETTEXT, which Windows carries across processes).
int statusText() {
  HWND server = serverWindow();
  std::u16string title = utf8ToUtf16(kStatusWindowTitle);
  HWND status = FindWindowW(L"#32770", std::wstring(title.begin(), title.end()).c_str());
  if (!server || !status || GetWindow(status, GW_OWNER) != server) return kNotFound;
  HWND box = FindWindowExW(status, nullptr, L"Edit", nullptr);
  if (!box) return kFailed;
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(box, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length)) return kFailed;
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(box, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL, 10000,
                           &copied)) {
    return kFailed;
  }
  text.resize(copied);
  std::string utf8 = utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
  _setmode(_fileno(stdout), _O_BINARY);  // the bytes as they are: no LF made into CR LF
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
  return kFound;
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
  if (argc >= 3 && std::wstring_view(argv[1]) == L"--desktop") {
    if (int moved = useDesktop(argv[2]); moved != kFound) return moved;
    argc -= 2;
    argv += 2;
  }
  if (argc < 2) return usage();
  std::wstring_view command = argv[1];
  if (argc == 3 && command == L"wait-gone") return waitGone(argv[2]);
  bool sent = argc == 3 && command == L"send";
  if (sent) command = argv[2];
  if (argc != 2 && !sent) return usage();
  for (auto [name, id] : {std::pair{L"status", kMenuIdEstado}, std::pair{L"port", kMenuIdDefinirPorta},
                          std::pair{L"start", kMenuIdIniciar}, std::pair{L"stop", kMenuIdParar},
                          std::pair{L"quit", kMenuIdSair}}) {
    if (command == name) return sent ? send(WM_COMMAND, MAKEWPARAM(id, 0)) : post(WM_COMMAND, MAKEWPARAM(id, 0));
  }
  if (sent) return usage();
  if (command == L"find") return serverWindow() ? kFound : kNotFound;
  if (command == L"desktop") return desktopReady();
  if (command == L"status-text") return statusText();
  if (command == L"close") return post(WM_CLOSE, 0);
  if (command == L"drop-icon") return dropIcon();
  if (command == L"taskbar-created") return post(RegisterWindowMessageW(L"TaskbarCreated"), 0);
  return usage();
}
