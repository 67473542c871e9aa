/*
 * Builds a FileIdentity from a single stat call, and judges whether it has settled against the
 * wall clock, the clock that file times follow.
 */
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "base/file_identity.h"

namespace vantel {
namespace {

std::int64_t nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

}  // namespace

std::optional<FileIdentity> fileIdentityOf(const std::filesystem::path& path) {
  struct stat st {};
  // Any failure gives nothing, a folder that may not be searched as well as a missing file.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_size,
                      nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), S_ISREG(st.st_mode), S_ISDIR(st.st_mode)};
}

bool fileIdentitySettled(const FileIdentity& identity) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The later time decides; one lying in the future makes the difference negative, so it counts as
  // not settled.
  return nanoseconds(now) - std::max(identity.modifiedNs, identity.changedNs) >= 2'000'000'000;
}

}  // namespace vantel
