// The data-link file "Vantel.UDL": its published text format (UTF-16LE with byte-order mark or
// UTF-8, an "[oledb]" section, ";" comment lines, one OLE DB initialisation string) and the way its
// properties become an ODBC connection. Pure functions; the file is read afresh by each visit.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantel {

inline constexpr const char* kDataLinkFileName = "Vantel.UDL";

enum class DatabaseKind { SqlServer, SQLite };

// What an ODBC connection needs. The connection string carries the password, so it is never
// put into a message, a log line or a page.
struct OdbcTarget {
  DatabaseKind kind = DatabaseKind::SQLite;
  std::string connectionString;
  std::filesystem::path sqliteFile;  // the embedded database's file, for SQLite
};

// Raised when a data-link file cannot be turned into a connection; its text never holds a secret.
struct DataLinkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The initialisation string of a data-link file's bytes, or nothing when the bytes hold none.
std::optional<std::string> initStringOfDataLink(std::string_view fileBytes);

// The properties of an initialisation string, keys lower-cased and trimmed, values unquoted.
std::map<std::string, std::string> parseInitString(std::string_view initString);

// How a platform's ODBC drivers are chosen and addressed.
struct DriverConventions {
  // SQL Server drivers to use, in order, when none of the vendor's "ODBC Driver N for SQL Server" is
  // installed.
  std::vector<std::string> sqlServerFallbacks;
  // Whether the drivers read the data link's Data Source in every form it may take, so it passes as
  // written; otherwise it becomes a host, an instance and a port.
  bool dataSourceAsWritten = false;
};

// This platform's conventions (one source file per platform).
const DriverConventions& platformDriverConventions();

// The ODBC connection for a data link's properties. `applicationFolder` anchors a relative SQLite
// file; `installedDrivers` are the ODBC driver names registered on this machine.
OdbcTarget odbcTargetFor(const std::map<std::string, std::string>& properties,
                         const std::filesystem::path& applicationFolder,
                         const std::vector<std::string>& installedDrivers,
                         const DriverConventions& conventions = platformDriverConventions());

// Reads and maps the data-link file; throws DataLinkError when it is missing, unreadable or unusable.
OdbcTarget loadDataLink(const std::filesystem::path& file, const std::filesystem::path& applicationFolder,
                        const std::vector<std::string>& installedDrivers);

}  // namespace vantel
