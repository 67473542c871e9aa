// The entry of the desktop module (desktop_module.h). Everything else in the module stays hidden
// (built with hidden visibility), so only this name is looked up from outside.
#include "app/desktop_module.h"

#include <type_traits>

#include "app/desktop_surface.h"

extern "C" __attribute__((visibility("default"))) vantel::ShellSurface* vantel_make_desktop_surface() {
  return vantel::makeDesktopSurface().release();
}

static_assert(std::is_same_v<decltype(&vantel_make_desktop_surface), vantel::DesktopSurfaceFactory>);
