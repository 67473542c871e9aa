// The tray icon's pop-up menu on Windows: its entries, and the menu shown from them.
#include "app/windows_tray_menu.h"

#include "app/windows_menu_ids.h"
#include "base/wide_text.h"

namespace vantel {

namespace {

// Builds the pop-up menu afresh from one constant table at each showing, so greyed entries follow
// what offers() says at that moment. The same table turns a chosen id back into its command. The
// status entry stands outside the table, so the surface handles its id before asking commandOf.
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
// Parar, third in the table, must have the value 2; a reordering on one side alone stops the
// build.
static_assert(menuInCommandOrder());
static_assert(kMenu.size() == TrayMenu::kCommandCount);

}  // namespace

std::optional<ShellCommand> TrayMenu::commandOf(unsigned short id) {
  for (const MenuEntry& entry : kMenu) {
    if (entry.id == id) return entry.command;
  }
  return std::nullopt;
}

bool TrayMenu::show(HWND window, POINT at) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return false;
  AppendMenuW(menu, MF_STRING | MF_ENABLED, kMenuIdEstado, wide(kCaptionEstado).c_str());  // always offered
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  for (const MenuEntry& entry : kMenu) {
    UINT state = offers(entry.command) ? MF_ENABLED : MF_GRAYED;
    AppendMenuW(menu, MF_STRING | state, entry.id, wide(entry.caption).c_str());
    if (entry.separatorAfter) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  }
  // Without the foreground, a click outside the menu would not close it.
  SetForegroundWindow(window);
  UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  // TrackPopupMenu runs its own message loop until the menu closes; a WM_CLOSE dispatched there
  // finds open_ set, so close() can end the menu.
  open_ = true;
  TrackPopupMenu(menu, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
  open_ = false;
  // This empty message completes the switch to the window, or the next menu could vanish at once.
  PostMessageW(window, WM_NULL, 0, 0);
  DestroyMenu(menu);
  return true;
}

void TrayMenu::close() const {
  if (open_) EndMenu();
}

}  // namespace vantel
