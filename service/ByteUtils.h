// `FileToByteArray`: a whole file in memory, read in 1024-byte blocks, never more than the size it
// had when it was opened. Reading leaves other programs free to read and write the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace vantel {

// An I/O error carrying the system's text.
struct InOutError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws InOutError when the file cannot be opened or read.
std::vector<std::uint8_t> FileToByteArray(const std::filesystem::path& FileName);

}  // namespace vantel
