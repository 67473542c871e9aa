// The folder that holds the running executable. Configuration and image files are looked up there,
// never in the working directory. Tests and tools that run the service in-process point it at a
// folder of their own.
#pragma once

#include <filesystem>

namespace vantel {

// The folder of the executable (looked up once), or the one set by setApplicationFolder.
std::filesystem::path applicationFolder();

// The executable's own path, as the system knows it (one source file per platform).
std::filesystem::path executablePath();

void setApplicationFolder(const std::filesystem::path& folder);

}  // namespace vantel
