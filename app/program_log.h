// The running program's diagnostic log: started at the level that the settings file asks for
// (informative when it asks for none or for a level that does not exist, which is logged as an
// error), where the platform's shell sends it, with a first line telling the version, the platform,
// the level, where the log goes and which database the data link names (kind and server only).
#pragma once

#include <filesystem>
#include <string_view>

#include "diagnostics/diagnostic_log.h"

namespace vantel {

inline constexpr const char* kLogFileName = "VantelWebService.log";

// platform: as the first line names it ("linux", "windows").
void startProgramLog(std::string_view platform, const diag::LogDestination& destination,
                     const std::filesystem::path& settingsFile, const std::filesystem::path& applicationFolder);
// The last line, as the program ends.
void logProgramExit(bool handlersStillRunning);

}  // namespace vantel
