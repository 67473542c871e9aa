#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "app/desktop_module.h"
#include "app/headless_surface.h"
#include "app/memory_tuning.h"
#include "app/program_log.h"
#include "app/program_shell.h"
#include "app/runtime_folder.h"
#include "base/application_folder.h"

namespace vantel {
namespace {

// The user's state folder for this program ($XDG_STATE_HOME, or ~/.local/state, then "vantel"),
// made when missing and kept the user's alone; nothing when it cannot be made or is not the user's
// own folder.
std::optional<std::filesystem::path> userStateFolder() {
  std::filesystem::path base;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::filesystem::path(home) / ".local" / "state";
  } else {
    return std::nullopt;
  }
  std::filesystem::path folder = base / "vantel";
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 022) != 0)
    return std::nullopt;
  return folder;
}

// The instance lock in the user's runtime folder, and the tray on a desktop (from the desktop module)
// or standard output and the control socket without one.
class PosixShell : public ProgramShell {
 public:
  PosixShell(std::unique_ptr<InstanceClaim> claim, std::unique_ptr<ShellSurface> surface, bool desktop)
      : claim_(std::move(claim)), surface_(std::move(surface)), desktop_(desktop) {}
  ShellSurface& surface() override { return *surface_; }
  // Standard error always (a service's goes to the journal); on a desktop, where nobody reads it,
  // also a file in the user's state folder.
  diag::LogDestination logDestination() const override {
    diag::LogDestination destination;
    destination.standardError = true;
    if (desktop_) {
      if (auto folder = userStateFolder()) destination.file = *folder / kLogFileName;
    }
    return destination;
  }

 private:
  std::unique_ptr<InstanceClaim> claim_;
  std::unique_ptr<ShellSurface> surface_;
  bool desktop_;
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

const char* platformName() { return "linux"; }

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
  bool desktop = surface != nullptr;
  if (!surface) surface = std::make_unique<HeadlessSurface>(runtime / kControlSocketName, std::cout);
  return std::make_unique<PosixShell>(std::move(claim), std::move(surface), desktop);
}

void reportStartFailure(const std::string& message) { std::cerr << message << std::endl; }

std::function<void()> freedMemoryRelease() { return giveBackFreeMemory; }

}  // namespace vantel
