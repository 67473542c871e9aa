// A stand-in shell for checking the desktop surface from outside: it shows the tray icon, enters
// Running on port 2001 as start-up would, then serves the menu through the surface's message loop
// with the server states' texts and enabled flags (no real server is started). Each command it
// serves is also written to standard output. Port 2009 plays a port held by another program: a
// start on it fails. Exits 0 after "Sair", 2 without a graphical session.
#include <iostream>

#include "app/desktop_surface.h"
#include "tests/support/probe_shell.h"

int main() {
  using namespace vantel;
  std::unique_ptr<ShellSurface> surface = makeDesktopSurface();
  if (!surface) {
    std::cerr << "desktop_surface_probe: no graphical session" << std::endl;
    return 2;
  }
  test::ProbeShell shell(*surface);
  surface->showTrayIcon(kAppTitle);
  shell.Iniciar1Click();
  surface->run(shell);
  surface->removeTrayIcon();
  std::cout << "ended" << std::endl;
  return 0;
}
