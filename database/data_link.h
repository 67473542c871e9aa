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

// The port a SQL Server named without port or instance listens on.
inline constexpr const char* kSqlServerDefaultPort = "1433";

// What an ODBC connection needs. The connection string carries the password, so it is never
// put into a message, a log line or a page.
struct OdbcTarget {
  DatabaseKind kind = DatabaseKind::SQLite;
  std::string connectionString;
  std::filesystem::path sqliteFile;  // the embedded database's file, for SQLite
  // What the operator knows the database by, for the log and the status view: the server as the
  // data link names it (SQL Server), or the database file (SQLite). Never a user name or password.
  std::string server;
  // The catalog the data link names on that server (SQL Server; empty for SQLite): with the kind
  // and the server, what tells one database from another.
  std::string catalog;
  // SQL Server named by host and instance without a port: the driver first asks the server's
  // browser service (UDP 1434) for the instance's port.
  bool instanceLookup = false;
  // The data link's user name and password, so that a driver's message that repeats them can be
  // told without them (credentialsRemoved).
  std::vector<std::string> credentials;
};

// The text with every credential of the target in it replaced by "***".
std::string credentialsRemoved(std::string text, const std::vector<std::string>& credentials);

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

// What a data-link file names, for the log and the status view: the kind of database and its server
// (or file), never a credential. Throws DataLinkError when the file is missing or unusable.
struct DataLinkSummary {
  DatabaseKind kind = DatabaseKind::SQLite;
  std::string server;
};
DataLinkSummary summarizeDataLink(const std::filesystem::path& file);

// Reads and maps the data-link file; throws DataLinkError when it is missing, unreadable or unusable.
OdbcTarget loadDataLink(const std::filesystem::path& file, const std::filesystem::path& applicationFolder,
                        const std::vector<std::string>& installedDrivers);

}  // namespace vantel
