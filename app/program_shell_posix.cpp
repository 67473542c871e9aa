#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>

#include "app/desktop_module.h"
#include "app/headless_surface.h"
#include "app/memory_tuning.h"
#include "app/program_shell.h"
#include "app/runtime_folder.h"
#include "database/application_folder.h"

namespace vantel {
namespace {

// The instance lock in the user's runtime folder, and the tray on a desktop (from the desktop module)
// or standard output and the control socket without one.
class PosixShell : public ProgramShell {
 public:
  PosixShell(std::unique_ptr<InstanceClaim> claim, std::unique_ptr<ShellSurface> surface)
      : claim_(std::move(claim)), surface_(std::move(surface)) {}
  ShellSurface& surface() override { return *surface_; }

 private:
  std::unique_ptr<InstanceClaim> claim_;
  std::unique_ptr<ShellSurface> surface_;
};

bool variableSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The desktop surface from the module beside the executable, or nothing: without a display the
// module is not even loaded (its libraries stay out of a headless process), a missing module means
// a program built or installed without the desktop, and a module that does not load (its libraries
// are not installed, say) is reported on standard error. The module stays loaded for the life of
// the process: the desktop's libraries cannot be unloaded once they have started.
std::unique_ptr<ShellSurface> loadDesktopSurface() {
  if (!variableSet("DISPLAY") && !variableSet("WAYLAND_DISPLAY")) return nullptr;
  std::filesystem::path module = executablePath().parent_path() / kDesktopModuleName;
  std::error_code ec;
  if (!std::filesystem::exists(module, ec)) return nullptr;
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    std::cerr << "VantelWebService: no desktop surface, running without it: " << (why ? why : module.c_str())
              << std::endl;
    return nullptr;
  }
  auto factory = reinterpret_cast<DesktopSurfaceFactory>(::dlsym(handle, kDesktopSurfaceFactoryName));
  if (factory == nullptr) {
    std::cerr << "VantelWebService: no desktop surface, running without it: " << module.string() << " has no "
              << kDesktopSurfaceFactoryName << std::endl;
    return nullptr;
  }
  return std::unique_ptr<ShellSurface>(factory());
}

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
  std::unique_ptr<ShellSurface> surface = loadDesktopSurface();
  if (!surface) surface = std::make_unique<HeadlessSurface>(runtime / kControlSocketName, std::cout);
  return std::make_unique<PosixShell>(std::move(claim), std::move(surface));
}

void reportStartFailure(const std::string& message) { std::cerr << message << std::endl; }

std::function<void()> freedMemoryRelease() { return giveBackFreeMemory; }

}  // namespace vantel
