// The data-link file as every visit reads it: the mapping of Vantel.UDL kept while the file's
// identity stays exactly as it was, and the embedded database file's identity added to the
// connection string. The kept mapping is shared by all threads under one lock; a file changed in
// the last moments is always read again, so a kept mapping never outlives the file it came from.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "base/file_identity.h"
#include "database/data_link.h"

namespace vantel {

// The data-link file is looked at by every visit. Reading and mapping it costs four system calls and
// a parse, so the mapping is kept while the file's identity (file_identity.h) stays exactly as it
// was. A file changed in the last moments is always read again.
class DataLinkCache {
 public:
  // The connection target of the data-link file in `folder`; throws DataLinkError as loadDataLink does.
  OdbcTarget load(const std::filesystem::path& folder);

 private:
  std::mutex mutex_;
  std::optional<OdbcTarget> kept_;
  std::filesystem::path keptFile_;
  FileIdentity keptIdentity_{};
};

// The process's one cache, used by visits until the process ends.
DataLinkCache& dataLinkCache();

// For the embedded database: the file must exist (the driver would otherwise create an empty one),
// and a file replaced under the same name must not be served by a pooled connection to the old one,
// so its identity becomes part of the connection string (the driver ignores the extra key).
// False when the file is missing or not a plain file.
bool addSQLiteFileIdentity(OdbcTarget& target);

}  // namespace vantel
