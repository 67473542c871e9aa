// Lays out dialog templates in memory, word by word, and centres dialogs on the screen.
#include "app/windows_dialog_template.h"

namespace vantel {

// Writes the header in the fixed order Windows reads. DS_SETFONT is always added because the font
// size and name after the title are read only with that flag.
DialogTemplate::DialogTemplate(const std::wstring& title, short width, short height, DWORD style,
                               DWORD extendedStyle) {
  dword(style | DS_SETFONT);
  dword(extendedStyle);
  // An index and not a pointer, since the vector may move its storage as items are added. The two
  // DWORDs before it make it 4.
  countAt_ = words_.size();
  word(0);  // items, counted as they are added
  coordinates(0, 0, width, height);
  word(0);  // no menu
  word(0);  // the standard dialog class
  text(title);
  word(8);
  text(L"MS Shell Dlg");
}

void DialogTemplate::item(WORD atom, WORD id, DWORD style, short x, short y, short width, short height,
                          const std::wstring& caption) {
  // An even number of words is a DWORD boundary: after 27 words one zero is added, and the item
  // starts at word 28, byte 56.
  if (words_.size() % 2) word(0);
  dword(WS_CHILD | WS_VISIBLE | style);
  dword(0);
  coordinates(x, y, width, height);
  word(id);
  // Marks the next word as a class atom instead of the first letter of a class name.
  word(0xFFFF);
  word(atom);
  text(caption);
  word(0);  // no creation data
  ++words_[countAt_];
}

void DialogTemplate::dword(DWORD d) {
  word(LOWORD(d));
  word(HIWORD(d));
}

void DialogTemplate::coordinates(short x, short y, short width, short height) {
  for (short v : {x, y, width, height}) word(static_cast<WORD>(v));
}

void DialogTemplate::text(const std::wstring& s) {
  for (wchar_t c : s) word(static_cast<WORD>(c));
  word(0);
}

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
  // The work area's own origin is added because a taskbar at the left or top shifts it. In an area
  // from 0 to 1920, a window 400 wide goes to x 760.
  SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace vantel
