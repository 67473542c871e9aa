// The folder that holds the running executable. Configuration and image files are looked up there,
// never in the working directory. Tests and tools that run the service in-process point it at a
// folder of their own.
#pragma once

#include <filesystem>

namespace vantel {

// The folder of the executable (from /proc/self/exe, read once), or the one set by setApplicationFolder.
std::filesystem::path applicationFolder();

// The executable's own path (for its name).
std::filesystem::path executablePath();

void setApplicationFolder(const std::filesystem::path& folder);

}  // namespace vantel
