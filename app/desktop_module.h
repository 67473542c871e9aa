// The desktop surface as a loadable module: `vantel-desktop.so` beside the executable holds the tray,
// the notifications and the dialogs, and with them every tie to the desktop's libraries, so the
// program itself starts on a machine that has none of them. The module exports one C function, the
// factory below; the program looks it up by name after loading the module.
#pragma once

#include "app/shell_surface.h"

namespace vantel {

inline constexpr const char* kDesktopModuleName = "vantel-desktop.so";
inline constexpr const char* kDesktopSurfaceFactoryName = "vantel_make_desktop_surface";

// The factory: a new desktop surface that the caller owns (delete it through ShellSurface), or null
// when no graphical session is available. Exceptions leave it as they leave makeDesktopSurface().
using DesktopSurfaceFactory = ShellSurface* (*)();

}  // namespace vantel
