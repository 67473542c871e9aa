// The kept data-link mapping and the embedded database file's identity (data_link_cache.h).
#include "database/data_link_cache.h"

#include <string>
#include <vector>

#include "database/odbc_environment.h"

namespace vantel {

OdbcTarget DataLinkCache::load(const std::filesystem::path& folder) {
  std::filesystem::path file = folder / kDataLinkFileName;
  const std::vector<std::string>& drivers = OdbcEnvironment::instance().installedDrivers();
  // Taken before the file is read: if the file changes in between, the mapping is kept under the
  // old identity, so the next visit sees a mismatch and reads again.
  std::optional<FileIdentity> identity = fileIdentityOf(file);
  if (!identity) return loadDataLink(file, folder, drivers);  // throws as it should
  {
    // Held only for the comparison and the copy, so threads that miss together may each read the
    // file; the last to store wins.
    std::lock_guard lock(mutex_);
    if (kept_ && keptFile_ == file && keptIdentity_ == *identity) return *kept_;
  }
  OdbcTarget target = loadDataLink(file, folder, drivers);
  if (fileIdentitySettled(*identity)) {
    std::lock_guard lock(mutex_);
    kept_ = target;
    keptFile_ = file;
    keptIdentity_ = *identity;
  }
  return target;
}

DataLinkCache& dataLinkCache() {
  static DataLinkCache* cache = new DataLinkCache;  // used by visits until the process ends
  return *cache;
}

bool addSQLiteFileIdentity(OdbcTarget& target) {
  std::optional<FileIdentity> identity = fileIdentityOf(target.sqliteFile);
  if (!identity || !identity->regular) return false;
  // Device 5 and file 42 append "FileId=5-42;", which relies on the string already ending in ";".
  // Each call appends again, so call it once per target.
  target.connectionString += "FileId=" + std::to_string(identity->device) + "-" + std::to_string(identity->file) + ";";
  return true;
}

}  // namespace vantel
