#include "database/odbc_environment.h"

#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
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

// Writes the private configuration folder and points the driver manager at it. Leaves the
// environment untouched when anything fails: pooling is an optimisation, not a requirement.
void switchPoolingOn() {
  char dirBuf[FILENAME_MAX + 1] = {0};
  char nameBuf[FILENAME_MAX + 1] = {0};
  fs::path systemDir = odbcinst_system_file_path(dirBuf);
  std::string instName = odbcinst_system_file_name(nameBuf);

  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  fs::path base = runtime != nullptr && *runtime != '\0' ? fs::path(runtime) : fs::temp_directory_path();
  std::string templ = (base / "vantel-odbc-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) return;
  fs::path dir = templ;

  std::error_code ec;
  {
    std::ofstream out(dir / instName, std::ios::binary);
    out << pooledDriverConfiguration(readFile(systemDir / instName));
    if (!out) return;
  }
  if (fs::exists(systemDir / "odbc.ini", ec)) fs::copy_file(systemDir / "odbc.ini", dir / "odbc.ini", ec);
  setenv("ODBCSYSINI", dir.c_str(), 1);

  // The files are read when the environment is made and at each connect; they go with the process.
  static fs::path toRemove;
  toRemove = dir;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(toRemove, ignored);
  });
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
