// The Windows surface: the hidden window and its message loop, the notification-area icon with
// its tooltip, balloons and menu, the port dialog (a template built in memory), the error box and
// the status window (a modeless dialog built the same way). Texts are UTF-8 inside and become
// UTF-16 at each Windows call.
//
// The icon speaks NOTIFYICON_VERSION_4 when the shell takes it, and the classic callback when it
// does not: with version 4 the menu opens on WM_CONTEXTMENU (a right click, or the menu key on the
// focused icon), in the classic callback on WM_RBUTTONUP. The menu is the standard tray pop-up:
// the window is brought to the foreground before it opens and WM_NULL is posted after it, so it
// closes when the user clicks elsewhere.
#include "app/windows_surface.h"

#include <windows.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/serial_command_queue.h"
#include "app/windows/resource_ids.h"
#include "app/windows_menu_ids.h"
#include "app/windows_shown_text.h"
#include "base/text_encoding.h"
#include "base/wide_text.h"

namespace vantel {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

namespace {

constexpr UINT kTrayCallbackMessage = WM_APP + 1;

// The port dialog's field takes as many characters as the desktop's.
constexpr int kInputMaxChars = 255;

struct MenuEntry {
  ShellCommand command;
  unsigned short id;
  const char* caption;
  bool separatorAfter;
};

constexpr std::array<MenuEntry, 4> kMenu{{
    {ShellCommand::DefinirPorta, kMenuIdDefinirPorta, kCaptionDefinirPorta, true},
    {ShellCommand::Iniciar, kMenuIdIniciar, kCaptionIniciar, false},
    {ShellCommand::Parar, kMenuIdParar, kCaptionParar, true},
    {ShellCommand::Sair, kMenuIdSair, kCaptionSair, false},
}};

// The menu's entries stand in the order of ShellCommand, which indexes their enabled flags.
constexpr bool menuInCommandOrder() {
  for (std::size_t i = 0; i < kMenu.size(); ++i)
    if (static_cast<std::size_t>(kMenu[i].command) != i) return false;
  return true;
}
static_assert(menuInCommandOrder());

std::string narrow(std::wstring_view text) {
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// Fills one of the tray's fixed text fields, cut to fit with its closing NUL.
template <std::size_t N>
void fill(WCHAR (&field)[N], std::string_view utf8) {
  std::u16string shown = shownUtf16(utf8, N - 1);
  std::copy(shown.begin(), shown.end(), field);
  field[shown.size()] = L'\0';
}

std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) text.pop_back();
  return narrow(text);
}

// ---- The port dialog: a dialog template laid out in memory.

constexpr WORD kPromptId = 100;
constexpr WORD kFieldId = 101;

constexpr DWORD kModalDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;

// Builds a DLGTEMPLATE with its items: each part where Windows expects it, items on DWORD boundaries.
class DialogTemplate {
 public:
  DialogTemplate(const std::wstring& title, short width, short height, DWORD style = kModalDialogStyle,
                 DWORD extendedStyle = 0) {
    dword(style | DS_SETFONT);
    dword(extendedStyle);
    countAt_ = words_.size();
    word(0);  // items, counted as they are added
    coordinates(0, 0, width, height);
    word(0);  // no menu
    word(0);  // the standard dialog class
    text(title);
    word(8);
    text(L"MS Shell Dlg");
  }

  // An item of a predefined class (its atom: 0x0080 button, 0x0081 edit, 0x0082 static).
  void item(WORD atom, WORD id, DWORD style, short x, short y, short width, short height, const std::wstring& caption) {
    if (words_.size() % 2) word(0);
    dword(WS_CHILD | WS_VISIBLE | style);
    dword(0);
    coordinates(x, y, width, height);
    word(id);
    word(0xFFFF);
    word(atom);
    text(caption);
    word(0);  // no creation data
    ++words_[countAt_];
  }

  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void word(WORD w) { words_.push_back(w); }
  void dword(DWORD d) {
    word(LOWORD(d));
    word(HIWORD(d));
  }
  void coordinates(short x, short y, short width, short height) {
    for (short v : {x, y, width, height}) word(static_cast<WORD>(v));
  }
  void text(const std::wstring& s) {
    for (wchar_t c : s) word(static_cast<WORD>(c));
    word(0);
  }

  std::vector<WORD> words_;  // new[] storage: aligned well beyond the DWORD the template needs
  std::size_t countAt_ = 0;
};

struct InputDialogState {
  std::wstring initial;
  std::optional<std::wstring> typed;
};

// Centres the window in the work area of the primary screen.
void centreOnScreen(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT frame{};
  if (!GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor) ||
      !GetWindowRect(window, &frame)) {
    return;
  }
  const RECT& area = monitor.rcWork;
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK inputDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      auto* state = reinterpret_cast<InputDialogState*>(lParam);
      HWND field = GetDlgItem(dialog, kFieldId);
      SendMessageW(field, EM_LIMITTEXT, kInputMaxChars, 0);
      SetWindowTextW(field, state->initial.c_str());
      centreOnScreen(dialog);
      SetFocus(field);
      SendMessageW(field, EM_SETSEL, 0, -1);
      return FALSE;  // the focus is set here
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          auto* state = reinterpret_cast<InputDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
          HWND field = GetDlgItem(dialog, kFieldId);
          std::wstring typed(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
          typed.resize(static_cast<std::size_t>(GetWindowTextW(field, typed.data(), static_cast<int>(typed.size()))));
          state->typed = std::move(typed);
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:  // the Cancel button, Escape, or the window's close box
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// Posts IDCANCEL to `candidate` when it is a dialog (or message box) owned by the window `owner`.
BOOL CALLBACK cancelOwnedDialog(HWND candidate, LPARAM owner) {
  wchar_t className[16] = {};
  GetClassNameW(candidate, className, 16);
  if (GetWindow(candidate, GW_OWNER) == reinterpret_cast<HWND>(owner) && std::wstring_view(className) == L"#32770") {
    PostMessageW(candidate, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
  return TRUE;
}

// ---- The status window: a modeless dialog laid out in memory, then sized to its text.

constexpr WORD kStatusTextId = 102;

// In dialog units: the margin, the "Fechar" button, and the bounds of the text's box (a longer
// line wraps at the widest width; past the highest height the text scrolls).
constexpr int kStatusMargin = 7;
constexpr int kStatusButtonWidth = 50;
constexpr int kStatusButtonHeight = 14;
constexpr int kStatusTextMinWidth = 160;
constexpr int kStatusTextMaxWidth = 320;
constexpr int kStatusTextMaxHeight = 220;

constexpr DWORD kStatusWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// Each "\n" as the "\r\n" that an edit control shows as a line break.
std::wstring withWindowsLineBreaks(std::wstring_view text) {
  std::wstring lines;
  lines.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) lines += L'\r';
    lines += text[i];
  }
  return lines;
}

// The status window's answers, as IsDialogMessage makes them: "Fechar" (and Enter, its default
// button), Escape and the close box all close it. The window's user data is the surface's slot for
// it, which is set while the window lives and emptied when it goes.
INT_PTR CALLBACK statusWindowProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      *reinterpret_cast<HWND*>(lParam) = dialog;
      SetFocus(GetDlgItem(dialog, IDCANCEL));  // not the text: focused, it would show selected
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        DestroyWindow(dialog);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      if (auto* slot = reinterpret_cast<HWND*>(GetWindowLongPtrW(dialog, DWLP_USER)); slot && *slot == dialog) {
        *slot = nullptr;
      }
      return FALSE;
  }
  return FALSE;
}

// Sizes the text's box to the text in its font, puts "Fechar" under it at the right, and fits the
// window around both.
void layOutStatusWindow(HWND dialog, const std::wstring& text) {
  HWND box = GetDlgItem(dialog, kStatusTextId);
  HWND button = GetDlgItem(dialog, IDCANCEL);
  // MapDialogRect turns each of the four numbers into pixels on its own axis.
  RECT parts{kStatusMargin, kStatusMargin, kStatusButtonWidth, kStatusButtonHeight};
  RECT bounds{kStatusTextMinWidth, 0, kStatusTextMaxWidth, kStatusTextMaxHeight};
  MapDialogRect(dialog, &parts);
  MapDialogRect(dialog, &bounds);
  const int marginX = parts.left, marginY = parts.top, buttonWidth = parts.right, buttonHeight = parts.bottom;

  DWORD margins = static_cast<DWORD>(SendMessageW(box, EM_GETMARGINS, 0, 0));
  const int inner = LOWORD(margins) + HIWORD(margins);
  const int scrollBar = GetSystemMetrics(SM_CXVSCROLL);
  RECT needed{0, 0, bounds.right - inner - scrollBar, 0};
  HDC dc = GetDC(box);
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
            DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, previous);
  ReleaseDC(box, dc);

  const int lineHeight = std::max(1, static_cast<int>(metrics.tmHeight));
  const bool scrolls = needed.bottom > bounds.bottom;
  const int width = std::clamp(static_cast<int>(needed.right) + inner + (scrolls ? scrollBar : 0),
                               static_cast<int>(bounds.left), static_cast<int>(bounds.right));
  const int height = std::max(lineHeight, scrolls ? static_cast<int>(bounds.bottom) / lineHeight * lineHeight
                                                  : static_cast<int>(needed.bottom) + 1);
  SetWindowPos(box, nullptr, marginX, marginY, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowScrollBar(box, SB_VERT, scrolls);

  RECT frame{0, 0, marginX + width + marginX, marginY + height + marginY + buttonHeight + marginY};
  SetWindowPos(button, nullptr, frame.right - marginX - buttonWidth, marginY + height + marginY, buttonWidth,
               buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

// ---- The surface's state, reached from the window procedure through the window's user data.

struct WindowsSurface::Parts {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HWND window = nullptr;
  UINT taskbarCreated = 0;
  HICON trayIcon = nullptr;
  bool ownsTrayIcon = false;

  std::string tooltip;
  bool iconWanted = false;  // shown and not removed since
  bool iconInTray = false;  // the tray holds it
  bool version4 = false;    // the tray speaks NOTIFYICON_VERSION_4 to it
  std::array<bool, kMenu.size()> enabled{true, true, true, true};

  SerialCommandQueue queue;
  ShellCommands* commands = nullptr;
  bool quitRequested = false;
  bool menuOpen = false;
  bool ending = false;  // closed, or the session ends: nobody is waited for any more
  std::function<void()> sessionEndAction;

  HWND statusWindow = nullptr;  // while it is open
  // The status window asked for and not shown yet; it is served after the commands waiting in line.
  bool statusWanted = false;

  ~Parts() {
    closeStatus();
    deleteIcon();
    if (window) DestroyWindow(window);
    if (trayIcon && ownsTrayIcon) DestroyIcon(trayIcon);
  }

  static std::size_t indexOf(ShellCommand command) { return static_cast<std::size_t>(command); }
  bool isEnabled(ShellCommand command) const { return enabled[indexOf(command)]; }

  // ---- The icon.

  NOTIFYICONDATAW iconData(UINT flags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kTrayIconId;
    data.uFlags = flags;
    return data;
  }

  // Puts the icon in the tray with the current tooltip. When the tray still holds it (the tray
  // announced itself again without having restarted), it is brought up to date instead.
  void addIcon() {
    NOTIFYICONDATAW data = iconData(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    data.uCallbackMessage = kTrayCallbackMessage;
    data.hIcon = trayIcon;
    fill(data.szTip, tooltip);
    iconInTray = Shell_NotifyIconW(NIM_ADD, &data) || Shell_NotifyIconW(NIM_MODIFY, &data);
    if (!iconInTray) return;  // no tray yet: the icon is added when the tray announces itself
    data.uVersion = NOTIFYICON_VERSION_4;
    version4 = Shell_NotifyIconW(NIM_SETVERSION, &data);
  }

  void deleteIcon() {
    if (!iconInTray) return;
    NOTIFYICONDATAW data = iconData(0);
    Shell_NotifyIconW(NIM_DELETE, &data);
    iconInTray = false;
  }

  void updateTooltip() {
    if (!iconInTray) return;
    NOTIFYICONDATAW data = iconData(NIF_TIP | NIF_SHOWTIP);
    fill(data.szTip, tooltip);
    Shell_NotifyIconW(NIM_MODIFY, &data);
  }

  void onTrayEvent(WPARAM wParam, LPARAM lParam) {
    UINT event = version4 ? LOWORD(lParam) : static_cast<UINT>(lParam);
    if (version4 && event == WM_CONTEXTMENU) {
      showMenu(POINT{GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)});
    } else if (!version4 && event == WM_RBUTTONUP) {
      POINT at{};
      GetCursorPos(&at);
      showMenu(at);
    }
  }

  // The pop-up menu with each command enabled or greyed as last said. A choice comes back as
  // WM_COMMAND, posted to the window.
  void showMenu(POINT at) {
    if (menuOpen) return;  // one menu at a time
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING | MF_ENABLED, kMenuIdEstado, wide(kCaptionEstado).c_str());  // always offered
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (const MenuEntry& entry : kMenu) {
      UINT state = isEnabled(entry.command) ? MF_ENABLED : MF_GRAYED;
      AppendMenuW(menu, MF_STRING | state, entry.id, wide(entry.caption).c_str());
      if (entry.separatorAfter) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    SetForegroundWindow(window);
    UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    menuOpen = true;
    TrackPopupMenu(menu, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
    menuOpen = false;
    PostMessageW(window, WM_NULL, 0, 0);
    DestroyMenu(menu);
    serveWaiting();  // what arrived while the menu was open
  }

  // ---- The commands.

  // A command as the menu sends it; a greyed one is never served, whoever sent it.
  void onMenuCommand(unsigned short id) {
    if (id == kMenuIdEstado) {
      statusWanted = true;
      serveWaiting();
      return;
    }
    for (const MenuEntry& entry : kMenu) {
      if (entry.id != id) continue;
      if (!isEnabled(entry.command)) return;
      queue.push(entry.command);
      serveWaiting();
      return;
    }
  }

  // WM_CLOSE and the end of the session (WM_ENDSESSION): "Sair", whatever the menu shows. The menu
  // and a dialog still open are cancelled, so the command that opened the dialog ends and "Sair"
  // comes next; later dialogs and error boxes are not shown (nobody is there to answer them).
  void onEndRequested() {
    ending = true;
    queue.push(ShellCommand::Sair);
    dismissDialogs();
    serveWaiting();
  }

  // Closes the menu, and cancels the dialogs and message boxes this window owns (they end on
  // IDCANCEL as on Escape).
  void dismissDialogs() {
    if (menuOpen) EndMenu();
    EnumThreadWindows(GetCurrentThreadId(), cancelOwnedDialog, reinterpret_cast<LPARAM>(window));
  }

  // The session ends now: the process may be ended once this message is answered, so the
  // program's shutdown runs here. Only while the loop runs: after it, the program shuts down by
  // itself, and a box it shows then must not run the shutdown a second time inside the first.
  void runSessionEndAction() {
    if (!commands || !sessionEndAction) return;
    std::function<void()> action = std::move(sessionEndAction);
    sessionEndAction = nullptr;
    try {
      action();
    } catch (const std::exception& e) {
      std::cerr << "VantelWebService: shutdown at the end of the session failed: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "VantelWebService: shutdown at the end of the session failed" << std::endl;
    }
  }

  // Serves the commands waiting in line, then the status window when it was asked for, unless a
  // command is being served already (a dialog's loop dispatched this message): the outer call then
  // goes on with both once that one ends. Nothing is served from inside the menu's own loop either:
  // the line waits until it closes.
  void serveWaiting() {
    if (!commands || menuOpen) return;  // served when the loop starts, or the menu closes
    queue.drain([this](ShellCommand command) { serveOne(command); }, [this] { return quitRequested; });
    if (statusWanted && !queue.serving()) {
      statusWanted = false;
      if (!quitRequested && !ending) showStatus();
    }
  }

  // The status window with the shell's text of now: made when none is open, otherwise given the
  // text and brought to the front. It is not modal: the loop goes on serving while it is open.
  void showStatus() {
    try {
      std::wstring text = withWindowsLineBreaks(wide(commands->statusText()));
      bool made = !statusWindow;
      if (made) {
        // Dialog units; the text's box and the button are placed again once the text is known.
        DialogTemplate layout(wide(kStatusWindowTitle), 174, 40, kStatusWindowStyle, WS_EX_APPWINDOW);
        layout.item(0x0081, kStatusTextId, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 7, 7, 160, 8, L"");
        layout.item(0x0080, IDCANCEL, WS_TABSTOP | BS_DEFPUSHBUTTON, 117, 19, 50, 14, L"Fechar");
        if (!CreateDialogIndirectParamW(instance, layout.get(), window, statusWindowProcedure,
                                        reinterpret_cast<LPARAM>(&statusWindow))) {
          std::cerr << "VantelWebService: the status window could not be made: " << systemMessage(GetLastError())
                    << std::endl;
          return;
        }
      }
      SetDlgItemTextW(statusWindow, kStatusTextId, text.c_str());
      layOutStatusWindow(statusWindow, text);
      if (made) centreOnScreen(statusWindow);
      ShowWindow(statusWindow, SW_SHOW);
      SetForegroundWindow(statusWindow);
    } catch (const std::exception& e) {
      // Nothing may leave a window procedure by an exception.
      std::cerr << "VantelWebService: the status could not be shown: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "VantelWebService: the status could not be shown" << std::endl;
    }
  }

  void closeStatus() {
    statusWanted = false;
    if (statusWindow) DestroyWindow(statusWindow);  // its procedure empties the slot
  }

  void serveOne(ShellCommand command) {
    // A command that waited in line is served only if the menu still offers it ("Sair" always is:
    // it waits only behind a command that was running).
    if (command != ShellCommand::Sair && !isEnabled(command)) return;
    try {
      switch (command) {
        case ShellCommand::DefinirPorta: commands->DefinirPorta1Click(); break;
        case ShellCommand::Iniciar: commands->Iniciar1Click(); break;
        case ShellCommand::Parar: commands->Parar1Click(); break;
        case ShellCommand::Sair: commands->Sair1Click(); break;
      }
    } catch (const std::exception& e) {
      // Nothing may leave a window procedure by an exception.
      std::cerr << "VantelWebService: command ended by an error: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "VantelWebService: command ended by an unknown error" << std::endl;
    }
  }

  // ---- The window.

  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == taskbarCreated && taskbarCreated != 0) {
      // The tray (re)started: it holds no icon of ours any more.
      if (iconWanted) addIcon();
      return 0;
    }
    switch (message) {
      case kTrayCallbackMessage:
        onTrayEvent(wParam, lParam);
        return 0;
      case WM_COMMAND:
        if (lParam == 0) onMenuCommand(LOWORD(wParam));  // from a menu, not from a control
        return 0;
      case WM_CLOSE:
        onEndRequested();
        return 0;
      case WM_QUERYENDSESSION:
        // Yes: the program ends with the session. It ends on WM_ENDSESSION, which tells whether the
        // session really ends (another program may still refuse).
        return TRUE;
      case WM_ENDSESSION:
        if (wParam) {
          onEndRequested();
          runSessionEndAction();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
};

namespace {

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* parts = static_cast<WindowsSurface::Parts*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    parts->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(parts));
  }
  auto* parts = reinterpret_cast<WindowsSurface::Parts*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!parts || parts->window != window) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    parts->window = nullptr;  // gone: never destroyed again, never used for the icon
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return parts->handle(message, wParam, lParam);
}

}  // namespace

bool anotherCopyRuns() {
  return FindWindowW(kServerWindowClass, wide(kServerWindowTitle).c_str()) != nullptr;
}

std::unique_ptr<WindowsSurface> makeWindowsSurface() { return std::make_unique<WindowsSurface>(); }

WindowsSurface::WindowsSurface() : parts_(std::make_unique<Parts>()) {
  Parts& p = *parts_;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = p.instance;
  windowClass.lpszClassName = kServerWindowClass;
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error("Unable to register the window class of the tray icon: " + systemMessage(GetLastError()));
  }

  p.trayIcon = static_cast<HICON>(LoadImageW(p.instance, MAKEINTRESOURCEW(IDI_VANTEL), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  p.ownsTrayIcon = p.trayIcon != nullptr;
  if (!p.trayIcon) p.trayIcon = LoadIconW(nullptr, IDI_APPLICATION);  // a program built without its resources

  // Never shown: it owns the icon and the dialogs, and it is the program's identity. What
  // CreateWindowExW returns decides: the window procedure may have seen the window begin
  // (WM_NCCREATE) and then end before it was made (no display driver, say).
  HWND window = CreateWindowExW(0, kServerWindowClass, wide(kServerWindowTitle).c_str(), WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                p.instance, &p);
  if (!window) {
    DWORD code = GetLastError();
    p.window = nullptr;
    throw std::runtime_error("Unable to create the window of the tray icon" +
                             (code ? ": " + systemMessage(code) : std::string(" (no desktop to show it on)")));
  }

  p.taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  // Run elevated, the window would otherwise not hear the tray of the user's session restart.
  if (p.taskbarCreated) ChangeWindowMessageFilterEx(p.window, p.taskbarCreated, MSGFLT_ALLOW, nullptr);
}

WindowsSurface::~WindowsSurface() = default;

void WindowsSurface::showTrayIcon(const std::string& tooltip) {
  parts_->tooltip = tooltip;
  parts_->iconWanted = true;
  if (parts_->iconInTray)
    parts_->updateTooltip();
  else
    parts_->addIcon();
}

void WindowsSurface::setTooltip(const std::string& text) {
  parts_->tooltip = text;
  parts_->updateTooltip();
}

void WindowsSurface::showBalloon(const std::string& title, const std::string& text, BalloonKind kind, int timeoutMs) {
  if (!parts_->iconInTray) return;  // a balloon comes from the icon
  NOTIFYICONDATAW data = parts_->iconData(NIF_INFO);
  fill(data.szInfoTitle, title);
  fill(data.szInfo, text);
  data.uTimeout = static_cast<UINT>(timeoutMs);
  data.dwInfoFlags = kind == BalloonKind::Error ? NIIF_ERROR : NIIF_INFO;
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

void WindowsSurface::enableCommand(ShellCommand command, bool enabled) {
  parts_->enabled[Parts::indexOf(command)] = enabled;
}

void WindowsSurface::removeTrayIcon() {
  parts_->iconWanted = false;
  parts_->deleteIcon();
}

std::optional<std::string> WindowsSurface::inputDialog(const std::string& title, const std::string& prompt,
                                                       const std::string& initial) {
  if (parts_->ending) return std::nullopt;
  // Dialog units: a line of prompt, the field, then OK and Cancel at the right.
  DialogTemplate layout(wide(title), 220, 62);
  layout.item(0x0082, kPromptId, SS_LEFT | SS_NOPREFIX, 7, 7, 206, 9, wide(prompt));
  layout.item(0x0081, kFieldId, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 19, 206, 12, L"");
  layout.item(0x0080, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 109, 41, 50, 14, L"OK");
  layout.item(0x0080, IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 163, 41, 50, 14, L"Cancel");
  InputDialogState state{wide(initial), std::nullopt};
  INT_PTR answer = DialogBoxIndirectParamW(parts_->instance, layout.get(), parts_->window, inputDialogProcedure,
                                           reinterpret_cast<LPARAM>(&state));
  if (answer == -1) throw std::runtime_error("Unable to show the dialog: " + systemMessage(GetLastError()));
  if (answer != IDOK || !state.typed) return std::nullopt;
  return narrow(*state.typed);
}

void WindowsSurface::errorBox(const std::string& title, const std::string& text) {
  if (parts_->ending) {
    std::cerr << "VantelWebService: " << title << ": " << text << std::endl;
    return;
  }
  MessageBoxW(parts_->window, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void WindowsSurface::run(ShellCommands& commands) {
  Parts& p = *parts_;
  p.commands = &commands;
  p.serveWaiting();  // what was chosen before the loop started
  MSG message;
  if (p.quitRequested) {
    // Ended before the loop ran: its WM_QUIT is taken off the queue all the same, or a dialog shown
    // after the loop (an error while stopping) would find it and close at once.
    PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  } else {
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {  // until the WM_QUIT that quit() posts
      // The status window's keys: Tab between its parts, Enter and Escape to close it.
      if (p.statusWindow && IsDialogMessageW(p.statusWindow, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  p.closeStatus();  // nobody serves it any more
  p.queue.clear();
  p.commands = nullptr;
}

void WindowsSurface::setSessionEndAction(std::function<void()> action) {
  parts_->sessionEndAction = std::move(action);
}

void WindowsSurface::quit() {
  if (parts_->quitRequested) return;
  parts_->quitRequested = true;
  PostQuitMessage(0);
}

}  // namespace vantel
