#include <signal.h>

#include <iostream>

#include "app/headless_surface.h"
#include "app/memory_tuning.h"
#include "app/program_shell.h"
#include "app/runtime_folder.h"
#ifdef VANTEL_HAS_DESKTOP
#include "app/desktop_surface.h"
#endif

namespace vantel {
namespace {

// The instance lock in the user's runtime folder, and the tray on a desktop or standard output and
// the control socket without one.
class PosixShell : public ProgramShell {
 public:
  PosixShell(std::unique_ptr<InstanceClaim> claim, std::unique_ptr<ShellSurface> surface)
      : claim_(std::move(claim)), surface_(std::move(surface)) {}
  ShellSurface& surface() override { return *surface_; }

 private:
  std::unique_ptr<InstanceClaim> claim_;
  std::unique_ptr<ShellSurface> surface_;
};

}  // namespace

void prepareProcess() {
  tuneMemoryAllocator();
  // Stop signals are taken by the surface's loop, never by a handler on a random thread: block them
  // before any thread starts so every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

std::unique_ptr<ProgramShell> claimProgramShell() {
  std::filesystem::path runtime = runtimeFolder();
  std::unique_ptr<InstanceClaim> claim = InstanceClaim::claim(runtime);
  if (!claim) return nullptr;  // another copy runs for this user: leave it alone, show nothing
  std::unique_ptr<ShellSurface> surface;
#ifdef VANTEL_HAS_DESKTOP
  surface = makeDesktopSurface();
#endif
  if (!surface) surface = std::make_unique<HeadlessSurface>(runtime / kControlSocketName, std::cout);
  return std::make_unique<PosixShell>(std::move(claim), std::move(surface));
}

void reportStartFailure(const std::string& message) { std::cerr << message << std::endl; }

}  // namespace vantel
