// Finds out once whether a graphical session is at hand, and prepares GTK and the notification
// client for it. The process locale is left as it is: numbers are formatted in the C locale and the
// regional settings are read by the program itself.
#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <cstdlib>

#include "app/desktop_surface.h"

namespace vantel {

namespace {

bool variableSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

bool openSession() {
  if (!variableSet("DISPLAY") && !variableSet("WAYLAND_DISPLAY")) return false;
  gtk_disable_setlocale();
  if (!gtk_init_check(nullptr, nullptr)) return false;
  notify_init("VantelWebService");
  return true;
}

}  // namespace

bool desktopSessionAvailable() {
  static const bool available = openSession();
  return available;
}

}  // namespace vantel
