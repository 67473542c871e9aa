// The program's private folder in the user's runtime directory (XDG_RUNTIME_DIR), else in the
// user's cache folder ($HOME/.cache, never a shared folder such as /tmp, where another user could
// take the name first): the single-instance lock and the control socket live there. Owner-only; a
// folder that someone else owns or that others may enter is refused. The server and vantelctl
// find the same folder from the same environment.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace vantel {

inline constexpr const char* kRuntimeFolderName = "vantel-web-service";
inline constexpr const char* kControlSocketName = "control.sock";

// Creates the folder when missing; throws std::runtime_error when it is not safe to use.
std::filesystem::path runtimeFolder();

// The folder where a running server would be found, or nothing when there is none (no server ran
// there: a system service's runtime directory goes when the service stops). Creates nothing;
// throws std::runtime_error when the folder is not safe to use.
std::optional<std::filesystem::path> existingRuntimeFolder();

// Holds the program's identity for the life of the process (an exclusive lock the system drops
// when the process ends, however it ends).
class InstanceClaim {
 public:
  // The claim, or nothing when another copy of this user already holds it.
  static std::unique_ptr<InstanceClaim> claim(const std::filesystem::path& folder);
  ~InstanceClaim();
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;

 private:
  explicit InstanceClaim(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace vantel
