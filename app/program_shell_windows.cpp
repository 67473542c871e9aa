#include <windows.h>

#include "app/program_shell.h"
#include "app/server_texts.h"
#include "app/windows_surface.h"
#include "database/text_encoding.h"

namespace vantel {
namespace {

// The hidden window is the program's identity: the surface makes it, and another copy finds it.
class WindowsShell : public ProgramShell {
 public:
  explicit WindowsShell(std::unique_ptr<WindowsSurface> surface) : surface_(std::move(surface)) {}
  ShellSurface& surface() override { return *surface_; }
  void atSessionEnd(std::function<void()> shutdown) override { surface_->setSessionEndAction(std::move(shutdown)); }

 private:
  std::unique_ptr<WindowsSurface> surface_;
};

std::wstring wide(const std::string& utf8) {
  std::u16string units = utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

}  // namespace

void prepareProcess() {
  // No system dialog for a missing drive or a failed library load: the program runs unattended.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::unique_ptr<ProgramShell> claimProgramShell() {
  if (anotherCopyRuns()) return nullptr;
  return std::make_unique<WindowsShell>(makeWindowsSurface());
}

// Without a console, the error box is the only place the operator sees.
void reportStartFailure(const std::string& message) {
  MessageBoxW(nullptr, wide(message).c_str(), wide(kAppTitle).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace vantel
