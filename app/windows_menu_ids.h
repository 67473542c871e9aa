// What the Windows shell surface shares with the programs that drive it from outside: the class
// and title of its hidden window, which together are the program's instance identity, the id of
// its icon in the tray, and the command ids of its menu. A command reaches the window as
// WM_COMMAND with one of these ids, whether the operator chose it in the tray menu or another
// program posted it.
#pragma once

#include "app/server_texts.h"

namespace vantel {

inline constexpr const wchar_t* kServerWindowClass = L"TVantelServerForm";
inline constexpr const char* kServerWindowTitle = kAppTitle;  // UTF-8, like every text inside

inline constexpr unsigned kTrayIconId = 1;

inline constexpr unsigned short kMenuIdDefinirPorta = 101;
inline constexpr unsigned short kMenuIdIniciar = 102;
inline constexpr unsigned short kMenuIdParar = 103;
inline constexpr unsigned short kMenuIdSair = 104;
// The status window, first in the menu and always offered.
inline constexpr unsigned short kMenuIdEstado = 105;

}  // namespace vantel
