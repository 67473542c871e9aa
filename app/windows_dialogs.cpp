// The port dialog (a template built in memory) and the error box of the Windows surface.
#include "app/windows_dialogs.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/windows_dialog_template.h"
#include "app/windows_system_text.h"
#include "base/wide_text.h"

namespace vantel {

namespace {

// The port dialog's field takes as many characters as the desktop's.
constexpr int kInputMaxChars = 255;

constexpr WORD kPromptId = 100;
constexpr WORD kFieldId = 101;

struct InputDialogState {
  std::wstring initial;
  std::optional<std::wstring> typed;
};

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

}  // namespace

std::optional<std::string> showInputDialog(HINSTANCE instance, HWND owner, const std::string& title,
                                           const std::string& prompt, const std::string& initial) {
  // Dialog units: a line of prompt, the field, then OK and Cancel at the right.
  DialogTemplate layout(wide(title), 220, 62);
  layout.item(0x0082, kPromptId, SS_LEFT | SS_NOPREFIX, 7, 7, 206, 9, wide(prompt));
  layout.item(0x0081, kFieldId, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 19, 206, 12, L"");
  layout.item(0x0080, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 109, 41, 50, 14, L"OK");
  layout.item(0x0080, IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 163, 41, 50, 14, L"Cancel");
  InputDialogState state{wide(initial), std::nullopt};
  INT_PTR answer = DialogBoxIndirectParamW(instance, layout.get(), owner, inputDialogProcedure,
                                           reinterpret_cast<LPARAM>(&state));
  if (answer == -1) throw std::runtime_error("Unable to show the dialog: " + systemMessage(GetLastError()));
  if (answer != IDOK || !state.typed) return std::nullopt;
  return narrow(*state.typed);
}

void showErrorBox(HWND owner, const std::string& title, const std::string& text) {
  MessageBoxW(owner, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void cancelOwnedDialogs(HWND owner) {
  EnumThreadWindows(GetCurrentThreadId(), cancelOwnedDialog, reinterpret_cast<LPARAM>(owner));
}

}  // namespace vantel
