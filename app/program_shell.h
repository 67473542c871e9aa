// What the program's start-up does differently on each platform: how the process is prepared, how
// it claims its identity (one copy per user, a second one ends at once), which surface shows the
// shell, and where a failure to start is told. One source file per platform.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/shell_surface.h"
#include "diagnostics/diagnostic_log.h"

namespace vantel {

// Holds the program's identity and its surface for the life of the process.
class ProgramShell {
 public:
  virtual ~ProgramShell() = default;
  virtual ShellSurface& surface() = 0;
  // The program's shutdown, for a system that may end the process before the surface's loop
  // returns (the end of a Windows session). It must be harmless to run again afterwards.
  virtual void atSessionEnd(std::function<void()> shutdown) { (void)shutdown; }
  // Where the diagnostic log goes for this run.
  virtual diag::LogDestination logDestination() const = 0;
};

// Before any thread starts.
void prepareProcess();

// The platform, as the log names it ("linux", "windows").
const char* platformName();

// The shell, or nothing when another copy already runs (the program then ends at once with 0,
// showing nothing); throws std::exception when neither can be told.
std::unique_ptr<ProgramShell> claimProgramShell();

// Tells the operator why the program could not start.
void reportStartFailure(const std::string& message);

// Gives the memory that the allocator keeps freed back to the system, where the platform's
// allocator keeps it (nothing otherwise).
std::function<void()> freedMemoryRelease();

}  // namespace vantel
