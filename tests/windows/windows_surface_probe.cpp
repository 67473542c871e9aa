// A stand-in shell for checking the Windows surface from outside: like the program's main, it
// first ends at once when another copy runs ("another copy runs", exit 0); otherwise it makes the
// surface, shows the tray icon, enters Running on port 2001 as start-up would (tooltip and balloon),
// then serves the commands through the surface's message loop with the server states' texts and
// enabled flags (no real server is started). Each command it serves is written to standard output,
// one line each. Port 2009 plays a port held by another program: a start on it fails.
// Its shutdown ("ended") runs after the loop, or from the surface when the session ends (then
// after a line "session end").
// Exits 0 after "Sair" (or WM_CLOSE, or the end of the session), 2 when the surface cannot be made.
#include <exception>
#include <iostream>

#include "app/windows_surface.h"
#include "tests/support/probe_shell.h"

int main() {
  using namespace vantel;
  if (anotherCopyRuns()) {
    std::cout << "another copy runs" << std::endl;
    return 0;
  }
  std::unique_ptr<WindowsSurface> surface;
  try {
    surface = makeWindowsSurface();
  } catch (const std::exception& e) {
    std::cerr << "windows_surface_probe: " << e.what() << std::endl;
    return 2;
  }
  test::ProbeShell shell(*surface);
  // What the program does once the loop has ended; at the end of the session, the surface runs
  // it before it answers Windows.
  bool ended = false;
  auto shutdown = [&] {
    if (ended) return;
    ended = true;
    surface->removeTrayIcon();
    std::cout << "ended" << std::endl;
  };
  surface->setSessionEndAction([&] {
    std::cout << "session end" << std::endl;
    shutdown();
  });
  surface->showTrayIcon(kAppTitle);
  shell.Iniciar1Click();
  surface->run(shell);
  shutdown();
  return 0;
}
