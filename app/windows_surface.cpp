// The Windows surface: the hidden window and its message loop, and the routing of what reaches the
// window (the tray's reports, menu choices and posted commands, the end of the session) to the
// tray icon (windows_tray_icon.h) and its menu (windows_tray_menu.h), the dialogs
// (windows_dialogs.h), the status window (windows_status_window.h) and the shell's commands. Texts
// are UTF-8 inside and become UTF-16 at each Windows call.
#include "app/windows_surface.h"

#include <windows.h>

#include <exception>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "app/serial_command_queue.h"
#include "app/windows_dialogs.h"
#include "app/windows_menu_ids.h"
#include "app/windows_status_window.h"
#include "app/windows_system_text.h"
#include "app/windows_tray_icon.h"
#include "app/windows_tray_menu.h"
#include "base/wide_text.h"

namespace vantel {

// ---- The surface's state, reached from the window procedure through the window's user data.

struct WindowsSurface::Parts {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HWND window = nullptr;
  UINT taskbarCreated = 0;

  WindowsTrayIcon tray;
  TrayMenu menu;

  SerialCommandQueue queue;
  ShellCommands* commands = nullptr;
  bool quitRequested = false;
  bool ending = false;  // closed, or the session ends: nobody is waited for any more
  std::function<void()> sessionEndAction;

  StatusWindow status;
  // The status window asked for and not shown yet; it is served after the commands waiting in line.
  bool statusWanted = false;

  ~Parts() {
    closeStatus();
    tray.remove(window);
    if (window) DestroyWindow(window);
  }

  // ---- The icon.

  void onTrayEvent(WPARAM wParam, LPARAM lParam) {
    if (std::optional<POINT> at = tray.menuPosition(wParam, lParam)) showMenu(*at);
  }

  // The pop-up menu with each command enabled or greyed as last said. A choice comes back as
  // WM_COMMAND, posted to the window.
  void showMenu(POINT at) {
    if (menu.isOpen()) return;  // one menu at a time
    if (!menu.show(window, at)) return;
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
    std::optional<ShellCommand> command = TrayMenu::commandOf(id);
    if (!command || !menu.offers(*command)) return;
    queue.push(*command);
    serveWaiting();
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
    menu.close();
    cancelOwnedDialogs(window);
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
    if (!commands || menu.isOpen()) return;  // served when the loop starts, or the menu closes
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
      status.show(instance, window, commands->statusText());
    } catch (const std::exception& e) {
      // Nothing may leave a window procedure by an exception.
      std::cerr << "VantelWebService: the status could not be shown: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "VantelWebService: the status could not be shown" << std::endl;
    }
  }

  void closeStatus() {
    statusWanted = false;
    status.close();
  }

  void serveOne(ShellCommand command) {
    // A command that waited in line is served only if the menu still offers it ("Sair" always is:
    // it waits only behind a command that was running).
    if (command != ShellCommand::Sair && !menu.offers(command)) return;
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
      tray.trayCreated(window);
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

  p.tray.loadImage(p.instance);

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

void WindowsSurface::showTrayIcon(const std::string& tooltip) { parts_->tray.show(parts_->window, tooltip); }

void WindowsSurface::setTooltip(const std::string& text) { parts_->tray.setTooltip(parts_->window, text); }

void WindowsSurface::showBalloon(const std::string& title, const std::string& text, BalloonKind kind, int timeoutMs) {
  parts_->tray.showBalloon(parts_->window, title, text, kind, timeoutMs);
}

void WindowsSurface::enableCommand(ShellCommand command, bool enabled) { parts_->menu.enable(command, enabled); }

void WindowsSurface::removeTrayIcon() { parts_->tray.remove(parts_->window); }

std::optional<std::string> WindowsSurface::inputDialog(const std::string& title, const std::string& prompt,
                                                       const std::string& initial) {
  if (parts_->ending) return std::nullopt;
  return showInputDialog(parts_->instance, parts_->window, title, prompt, initial);
}

void WindowsSurface::errorBox(const std::string& title, const std::string& text) {
  if (parts_->ending) {
    std::cerr << "VantelWebService: " << title << ": " << text << std::endl;
    return;
  }
  showErrorBox(parts_->window, title, text);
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
      if (p.status.dialogMessage(message)) continue;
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
