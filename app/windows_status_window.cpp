// The status window of the Windows surface: a modeless dialog laid out in memory, then sized to its
// text.
#include "app/windows_status_window.h"

#include <algorithm>
#include <iostream>
#include <string_view>

#include "app/shell_surface.h"
#include "app/windows_dialog_template.h"
#include "app/windows_system_text.h"
#include "base/wide_text.h"

namespace vantel {

namespace {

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
// button), Escape and the close box all close it. The window's user data is the slot for it in its
// StatusWindow, which is set while the window lives and emptied when it goes.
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

}  // namespace

void StatusWindow::show(HINSTANCE instance, HWND owner, const std::string& utf8) {
  std::wstring text = withWindowsLineBreaks(wide(utf8));
  bool made = !window_;
  if (made) {
    // Dialog units; the text's box and the button are placed again once the text is known.
    DialogTemplate layout(wide(kStatusWindowTitle), 174, 40, kStatusWindowStyle, WS_EX_APPWINDOW);
    layout.item(0x0081, kStatusTextId, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 7, 7, 160, 8, L"");
    layout.item(0x0080, IDCANCEL, WS_TABSTOP | BS_DEFPUSHBUTTON, 117, 19, 50, 14, L"Fechar");
    if (!CreateDialogIndirectParamW(instance, layout.get(), owner, statusWindowProcedure,
                                    reinterpret_cast<LPARAM>(&window_))) {
      std::cerr << "VantelWebService: the status window could not be made: " << systemMessage(GetLastError())
                << std::endl;
      return;
    }
  }
  SetDlgItemTextW(window_, kStatusTextId, text.c_str());
  layOutStatusWindow(window_, text);
  if (made) centreOnScreen(window_);
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
}

void StatusWindow::close() {
  if (window_) DestroyWindow(window_);  // its procedure empties the slot
}

bool StatusWindow::dialogMessage(MSG& message) { return window_ && IsDialogMessageW(window_, &message); }

}  // namespace vantel
