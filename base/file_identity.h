// What the program knows of a file without reading it: which file it is (device and file number,
// so a file replaced under the same name is another file), its size and its last modification and
// change times. Kept copies of a file's contents (the data-link mapping, encoded images) stay valid
// while its identity is unchanged. One source file per platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vantel {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since the platform's epoch
  std::int64_t changedNs = 0;   // the last change of contents or attributes
  bool regular = false;         // a plain file (not a folder, pipe or device)
  bool directory = false;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` (links followed), or nothing when there is none.
std::optional<FileIdentity> fileIdentityOf(const std::filesystem::path& path);

// Whether the file's last change lies far enough back (2 s) that a later change must give it new
// times: two writes within one tick of a file system's clock can leave the same times behind.
bool fileIdentitySettled(const FileIdentity& identity);

}  // namespace vantel
