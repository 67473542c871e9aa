// The dialogs of the Windows surface are laid out in memory, not in the program's resources: a
// DLGTEMPLATE with its items, in the "MS Shell Dlg" font at 8 points, for DialogBoxIndirectParamW
// and CreateDialogIndirectParamW. Also the placement both of them use: centred on the screen.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vantel {

// A modal dialog's frame: a caption with a close box, brought to the foreground when it opens.
inline constexpr DWORD kModalDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;

// Builds a DLGTEMPLATE with its items: each part where Windows expects it, items on DWORD boundaries.
// Sizes and positions are in dialog units.
class DialogTemplate {
 public:
  DialogTemplate(const std::wstring& title, short width, short height, DWORD style = kModalDialogStyle,
                 DWORD extendedStyle = 0);

  // An item of a predefined class (its atom: 0x0080 button, 0x0081 edit, 0x0082 static).
  void item(WORD atom, WORD id, DWORD style, short x, short y, short width, short height, const std::wstring& caption);

  // The template, valid while this object lives and no item is added.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void word(WORD w) { words_.push_back(w); }
  void dword(DWORD d);
  void coordinates(short x, short y, short width, short height);
  void text(const std::wstring& s);

  std::vector<WORD> words_;  // new[] storage: aligned well beyond the DWORD the template needs
  std::size_t countAt_ = 0;
};

// Centres the window in the work area of the primary screen.
void centreOnScreen(HWND window);

}  // namespace vantel
