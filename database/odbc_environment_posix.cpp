// The driver manager's set-up on systems whose driver configuration is a file (unixODBC): the
// process is pointed at a private copy of that file when the system's switches pooling on.
#include <signal.h>
#include "database/odbc_api.h"
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/ascii_text.h"
#include "base/read_only_file.h"
#include "database/odbc_environment.h"

// Where the driver manager keeps its system configuration (it honours ODBCSYSINI and ODBCINSTINI).
extern "C" char* odbcinst_system_file_path(char* buffer);
extern "C" char* odbcinst_system_file_name(char* buffer);

namespace vantel {
namespace {

namespace fs = std::filesystem;

// The file's content; "" when it cannot be read.
std::string readFile(const fs::path& p) {
  try {
    return readWholeFile(p);
  } catch (const std::system_error&) {
    return {};
  }
}

// The private configuration folders are named "vantel-odbc-<process id>-XXXXXX" (XXXXXX made
// unique by mkdtemp), so that a folder left behind by a process that was killed can be told from
// the folder of one that still runs.
constexpr std::string_view kFolderPrefix = "vantel-odbc-";
constexpr size_t kUniqueSuffixLength = 6;

// The process id in a folder name of that form, or 0 when the name has another form.
pid_t processOfFolderName(std::string_view name) {
  if (!name.starts_with(kFolderPrefix)) return 0;
  name.remove_prefix(kFolderPrefix.size());
  auto dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 9) return 0;
  std::string_view pid = name.substr(0, dash), suffix = name.substr(dash + 1);
  auto alphanumeric = [](unsigned char c) { return std::isalnum(c) != 0; };
  if (!std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) ||
      suffix.size() != kUniqueSuffixLength || !std::all_of(suffix.begin(), suffix.end(), alphanumeric)) {
    return 0;
  }
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

// Removes the private configuration folders in `parent` that processes of this user left behind
// when they were killed: folders (not links, not files) named as ours, owned by this user, whose
// process no longer exists. Anything else stays, and nothing outside `parent` is looked at.
void removeStaleFolders(const fs::path& parent) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    pid_t pid = processOfFolderName(it->path().filename().string());
    if (pid <= 0) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // the process runs (perhaps as another user)
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

// The folder that removeOwnFolder deletes when the process exits, and the process it belongs to.
// It must stay as long as the process runs: the driver manager reads it at every connect.
fs::path ownFolder;
pid_t ownFolderProcess = 0;

void removeOwnFolder() {
  // A child made by fork inherits this handler; the folder is its parent's, not its own.
  if (getpid() != ownFolderProcess) return;
  std::error_code ignored;
  fs::remove_all(ownFolder, ignored);
}

// When the system's configuration switches the driver manager's pooling on, writes the private
// configuration folder that switches it off and points the driver manager at it. Folders of killed
// processes are removed first in any case. Leaves the environment untouched when anything fails.
void switchDriverManagerPoolingOff() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  fs::path base = runtime != nullptr && *runtime != '\0' ? fs::path(runtime) : fs::temp_directory_path(ec);
  if (!base.empty()) removeStaleFolders(base);

  char dirBuf[FILENAME_MAX + 1] = {0};
  char nameBuf[FILENAME_MAX + 1] = {0};
  fs::path systemDir = odbcinst_system_file_path(dirBuf);
  std::string instName = odbcinst_system_file_name(nameBuf);
  std::optional<std::string> configuration = driverConfigurationWithoutPooling(readFile(systemDir / instName));
  if (!configuration || base.empty()) return;

  std::string templ = (base / (std::string(kFolderPrefix) + std::to_string(getpid()) + "-XXXXXX")).string();
  if (mkdtemp(templ.data()) == nullptr) return;
  fs::path dir = templ;
  // Removed at a normal exit, whichever way the process ends normally.
  ownFolder = dir;
  ownFolderProcess = getpid();
  std::atexit(removeOwnFolder);

  {
    std::ofstream out(dir / instName, std::ios::binary);
    out << *configuration;
    if (!out) return;
  }
  if (fs::exists(systemDir / "odbc.ini", ec)) fs::copy_file(systemDir / "odbc.ini", dir / "odbc.ini", ec);
  setenv("ODBCSYSINI", dir.c_str(), 1);
}

// Whether a section header line names the driver manager's own section, "[ODBC]".
bool isDriverManagerSection(std::string_view header) { return asciiLower(header) == "[odbc]"; }

// Whether a line of that section switches pooling on, read as the driver manager reads it.
bool switchesPoolingOn(std::string_view line) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos || asciiLower(trimmed(line.substr(0, eq))) != "pooling") return false;
  std::string value = asciiLower(trimmed(line.substr(eq + 1)));
  return value.starts_with('1') || value.starts_with('y') || value.starts_with("on");
}

bool isPoolingLine(std::string_view line) {
  auto eq = line.find('=');
  return eq != std::string_view::npos && asciiLower(trimmed(line.substr(0, eq))) == "pooling";
}

}  // namespace

std::optional<std::string> driverConfigurationWithoutPooling(const std::string& system) {
  std::istringstream in(system);
  std::string line;
  std::ostringstream out;
  bool inDriverManagerSection = false;
  bool poolingOn = false;
  while (std::getline(in, line)) {
    std::string_view t = trimmed(line);
    if (!t.empty() && t.front() == '[' && t.back() == ']') {
      inDriverManagerSection = isDriverManagerSection(t);
      out << line << "\n";
      if (inDriverManagerSection) out << "Pooling=No\n";
      continue;
    }
    if (inDriverManagerSection && isPoolingLine(t)) {
      poolingOn = poolingOn || switchesPoolingOn(t);
      continue;
    }
    out << line << "\n";
  }
  if (!poolingOn) return std::nullopt;
  return out.str();
}

void prepareDriverManagerForThisProcess() { switchDriverManagerPoolingOff(); }

}  // namespace vantel
