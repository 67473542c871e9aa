#include "database/odbc_environment.h"

#include <signal.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "database/ascii_text.h"

// Where the driver manager keeps its system configuration (it honours ODBCSYSINI and ODBCINSTINI).
extern "C" char* odbcinst_system_file_path(char* buffer);
extern "C" char* odbcinst_system_file_name(char* buffer);

namespace vantel {
namespace {

std::string trimmed(std::string_view s) { return std::string(trimSpace(s)); }

namespace fs = std::filesystem;

constexpr const char* kPoolIdleSeconds = "120";
constexpr const char* kLivenessProbe = "SELECT 1";
constexpr size_t kMaxSpareHandles = 64;

bool isSqlServerDriver(const std::string& section) {
  std::string l = asciiLower(section);
  return l == "freetds" || l.find("for sql server") != std::string::npos;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

// Writes the private configuration folder and points the driver manager at it. Leaves the
// environment untouched when anything fails: pooling is an optimisation, not a requirement.
void switchPoolingOn() {
  char dirBuf[FILENAME_MAX + 1] = {0};
  char nameBuf[FILENAME_MAX + 1] = {0};
  fs::path systemDir = odbcinst_system_file_path(dirBuf);
  std::string instName = odbcinst_system_file_name(nameBuf);

  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  fs::path base = runtime != nullptr && *runtime != '\0' ? fs::path(runtime) : fs::temp_directory_path(ec);
  if (base.empty()) return;
  removeStaleFolders(base);
  std::string templ = (base / (std::string(kFolderPrefix) + std::to_string(getpid()) + "-XXXXXX")).string();
  if (mkdtemp(templ.data()) == nullptr) return;
  fs::path dir = templ;
  // Removed at a normal exit, whichever way the process ends normally.
  ownFolder = dir;
  ownFolderProcess = getpid();
  std::atexit(removeOwnFolder);

  {
    std::ofstream out(dir / instName, std::ios::binary);
    out << pooledDriverConfiguration(readFile(systemDir / instName));
    if (!out) return;
  }
  if (fs::exists(systemDir / "odbc.ini", ec)) fs::copy_file(systemDir / "odbc.ini", dir / "odbc.ini", ec);
  setenv("ODBCSYSINI", dir.c_str(), 1);
}

}  // namespace

std::string pooledDriverConfiguration(const std::string& system) {
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };
  std::vector<Section> sections;
  std::istringstream in(system);
  std::string line;
  Section preamble;
  Section* current = &preamble;
  while (std::getline(in, line)) {
    std::string t = trimmed(line);
    if (!t.empty() && t.front() == '[' && t.back() == ']') {
      sections.push_back({t.substr(1, t.size() - 2), {}});
      current = &sections.back();
      continue;
    }
    current->lines.push_back(line);
  }

  std::ostringstream out;
  for (const auto& l : preamble.lines) out << l << "\n";
  out << "[ODBC]\nPooling=Yes\n";
  for (const auto& s : sections) {
    if (asciiLower(s.name) != "odbc") continue;  // keep the system's other driver-manager settings
    for (const auto& l : s.lines) {
      if (asciiLower(trimmed(l.substr(0, l.find('=')))) != "pooling" && !trimmed(l).empty()) out << l << "\n";
    }
  }
  out << "\n";
  for (const auto& s : sections) {
    if (asciiLower(s.name) == "odbc") continue;
    bool hasTimeout = false;
    bool hasProbe = false;
    out << "[" << s.name << "]\n";
    for (const auto& l : s.lines) {
      auto eq = l.find('=');
      std::string key = asciiLower(trimmed(l.substr(0, eq)));
      std::string value = eq == std::string::npos ? std::string() : trimmed(l.substr(eq + 1));
      if ((key == "cptimeout" || key == "cpprobe") && value.empty()) continue;
      hasTimeout = hasTimeout || key == "cptimeout";
      hasProbe = hasProbe || key == "cpprobe";
      if (!trimmed(l).empty()) out << l << "\n";
    }
    if (!hasTimeout) out << "CPTimeout=" << kPoolIdleSeconds << "\n";
    if (!hasProbe && isSqlServerDriver(s.name)) out << "CPProbe=" << kLivenessProbe << "\n";
    out << "\n";
  }
  return out.str();
}

OdbcEnvironment& OdbcEnvironment::instance() {
  static OdbcEnvironment env;
  return env;
}

OdbcEnvironment::OdbcEnvironment() {
  switchPoolingOn();
  SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_CONNECTION_POOLING, reinterpret_cast<SQLPOINTER>(SQL_CP_ONE_PER_DRIVER),
                SQL_IS_UINTEGER);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
    throw std::runtime_error("The ODBC driver manager could not create an environment");
  }
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLCHAR name[256];
  SQLSMALLINT nameLen = 0;
  SQLCHAR attrs[1024];
  SQLSMALLINT attrsLen = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (SQL_SUCCEEDED(SQLDrivers(env_, direction, name, sizeof name, &nameLen, attrs, sizeof attrs, &attrsLen))) {
    drivers_.emplace_back(reinterpret_cast<char*>(name));
    direction = SQL_FETCH_NEXT;
  }
}

SQLHDBC OdbcEnvironment::takeConnectionHandle() {
  {
    std::lock_guard lock(spareMutex_);
    if (!spareHandles_.empty()) {
      SQLHDBC handle = spareHandles_.back();
      spareHandles_.pop_back();
      return handle;
    }
  }
  SQLHDBC handle = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &handle))) {
    throw std::runtime_error("The ODBC driver manager could not create a connection");
  }
  return handle;
}

void OdbcEnvironment::giveBackConnectionHandle(SQLHDBC handle) {
  {
    std::lock_guard lock(spareMutex_);
    if (spareHandles_.size() < kMaxSpareHandles) {
      spareHandles_.push_back(handle);
      return;
    }
  }
  SQLFreeHandle(SQL_HANDLE_DBC, handle);
}

OdbcEnvironment::~OdbcEnvironment() {
  // Left to the process's end on purpose: connections may still be pooled on other threads'
  // behalf while static objects are destroyed.
}

}  // namespace vantel
