#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "app/program_log.h"
#include "app/program_shell.h"
#include "app/server_texts.h"
#include "app/windows_surface.h"
#include "base/text_encoding.h"
#include "base/wide_text.h"

namespace vantel {
namespace {

// The hidden window is the program's identity: the surface makes it, and another copy finds it. A
// named mutex of the user's session covers the moment before the window exists, when two copies
// started together would both find none.
class WindowsShell : public ProgramShell {
 public:
  WindowsShell(HANDLE startMutex, std::unique_ptr<WindowsSurface> surface)
      : startMutex_(startMutex), surface_(std::move(surface)) {}
  ~WindowsShell() override { CloseHandle(startMutex_); }
  ShellSurface& surface() override { return *surface_; }
  void atSessionEnd(std::function<void()> shutdown) override { surface_->setSessionEndAction(std::move(shutdown)); }
  // A desktop program has no console: a file in the user's local application data, rotated.
  diag::LogDestination logDestination() const override {
    diag::LogDestination destination;
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != L'\0') {
      std::filesystem::path folder = std::filesystem::path(local) / "Vantel";
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      if (!ec) destination.file = folder / kLogFileName;
    }
    return destination;
  }

 private:
  HANDLE startMutex_;
  std::unique_ptr<WindowsSurface> surface_;
};

constexpr const wchar_t* kStartMutexName = L"Local\\TVantelServerForm";

}  // namespace

const char* platformName() { return "windows"; }

void prepareProcess() {
  // No system dialog for a missing drive or a failed library load: the program runs unattended.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::unique_ptr<ProgramShell> claimProgramShell() {
  if (anotherCopyRuns()) return nullptr;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kStartMutexName);
  if (mutex == nullptr) throw std::runtime_error("Cannot create the program's instance mutex");
  if (GetLastError() == ERROR_ALREADY_EXISTS) {  // another copy is starting (or runs)
    CloseHandle(mutex);
    return nullptr;
  }
  try {
    return std::make_unique<WindowsShell>(mutex, makeWindowsSurface());
  } catch (...) {
    CloseHandle(mutex);
    throw;
  }
}

// Without a console, the error box is the only place the operator sees; standard error, where
// there is one (a script, a service wrapper), gets the same text, also when no box can be shown.
void reportStartFailure(const std::string& message) {
  std::cerr << "VantelWebService: " << message << std::endl;
  MessageBoxW(nullptr, wide(message).c_str(), wide(kAppTitle).c_str(), MB_OK | MB_ICONERROR);
}

// The process heap gives large freed blocks back by itself.
std::function<void()> freedMemoryRelease() { return {}; }

}  // namespace vantel
