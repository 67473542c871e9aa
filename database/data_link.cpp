#include "database/data_link.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "base/ascii_text.h"
#include "base/read_only_file.h"
#include "base/text_encoding.h"
#include "database/database_timeouts.h"

namespace vantel {
namespace {

std::string utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto a = static_cast<unsigned char>(bytes[i]);
    auto b = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  return utf16ToUtf8(units);
}

std::string decodeFileText(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return utf16BytesToUtf8(bytes.substr(2), false);
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') return utf16BytesToUtf8(bytes.substr(2), true);
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  return std::string(bytes);
}

// A value as it goes into an ODBC connection string: braced, a closing brace doubled.
std::string odbcValue(std::string_view value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

// A value as the FreeTDS driver reads it in a connection string: braced, and taken as it stands up
// to the first "}" that a ";" follows (a doubled "}" is not read as one). So every value goes
// whole but one that holds "};", which no form can give this driver.
std::string freeTdsValue(std::string_view value, const char* what) {
  if (value.find("};") != std::string_view::npos)
    throw DataLinkError(std::string("The data link's ") + what + " holds \"};\", which the FreeTDS driver cannot be given");
  return "{" + std::string(value) + "}";
}

std::string property(const std::map<std::string, std::string>& p, const char* key) {
  auto it = p.find(key);
  return it == p.end() ? std::string() : it->second;
}

bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "SQLOLEDB", "SQLNCLI11", "MSOLEDBSQL19" and so on, each optionally with a version suffix ".1".
bool isSqlServerProvider(const std::string& provider) {
  std::string p = asciiLower(provider);
  if (auto dot = p.find('.'); dot != std::string::npos) {
    if (dot + 1 == p.size() || !allDigits(std::string_view(p).substr(dot + 1))) return false;
    p.resize(dot);
  }
  auto versioned = [&](std::string_view base) {
    return p.compare(0, base.size(), base) == 0 && allDigits(std::string_view(p).substr(base.size()));
  };
  return p == "sqloledb" || versioned("sqlncli") || versioned("msoledbsql");
}

// The version N of a driver named "ODBC Driver N for SQL Server", or -1.
int vendorDriverVersion(const std::string& driver) {
  static constexpr std::string_view prefix = "odbc driver ";
  static constexpr std::string_view suffix = " for sql server";
  std::string d = asciiLower(driver);
  if (d.size() <= prefix.size() + suffix.size() || d.compare(0, prefix.size(), prefix) != 0 ||
      d.compare(d.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return -1;
  }
  std::string_view number = std::string_view(d).substr(prefix.size(), d.size() - prefix.size() - suffix.size());
  return !number.empty() && number.size() < 4 && allDigits(number) ? std::stoi(std::string(number)) : -1;
}

struct ServerAddress {
  std::string host;
  std::string instance;
  std::string port;
};

ServerAddress parseDataSource(std::string_view source) {
  std::string s(trimmed(source));
  if (asciiLower(s.substr(0, 4)) == "tcp:") s = std::string(trimmed(s.substr(4)));
  ServerAddress a;
  if (auto comma = s.find(','); comma != std::string::npos) {
    a.port = std::string(trimmed(std::string_view(s).substr(comma + 1)));
    s = std::string(trimmed(std::string_view(s).substr(0, comma)));
  }
  if (auto slash = s.find('\\'); slash != std::string::npos) {
    a.instance = s.substr(slash + 1);
    s = s.substr(0, slash);
  }
  std::string l = asciiLower(s);
  a.host = (l.empty() || l == "." || l == "(local)" || l == "(localdb)") ? "127.0.0.1" : s;
  return a;
}

// "host" or "host\\instance".
std::string hostAndInstance(const ServerAddress& a) { return a.host + (a.instance.empty() ? "" : "\\" + a.instance); }

std::string chooseSqlServerDriver(const std::vector<std::string>& drivers, const DriverConventions& conventions) {
  // The newest of the vendor's current drivers; else the platform's own, in its order.
  std::string best;
  int bestVersion = -1;
  for (const auto& d : drivers) {
    if (int version = vendorDriverVersion(d); version > bestVersion) {
      bestVersion = version;
      best = d;
    }
  }
  if (!best.empty()) return best;
  for (const auto& fallback : conventions.sqlServerFallbacks) {
    for (const auto& d : drivers) {
      if (asciiLower(d) == asciiLower(fallback)) return d;
    }
  }
  throw DataLinkError("No SQL Server ODBC driver is installed");
}

bool isTrue(const std::string& value) {
  std::string v = asciiLower(trimmed(value));
  return v == "true" || v == "yes" || v == "sspi";
}

std::string sqliteDriver(const std::vector<std::string>& drivers) {
  for (const char* name : {"sqlite3", "sqlite3 odbc driver"}) {
    for (const auto& d : drivers) {
      if (asciiLower(d) == name) return d;
    }
  }
  throw DataLinkError("No SQLite3 ODBC driver is installed");
}

}  // namespace

std::optional<std::string> initStringOfDataLink(std::string_view fileBytes) {
  std::istringstream in(decodeFileText(fileBytes));
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    std::string_view t = trimmed(line);
    if (t.empty() || t.front() == ';') continue;
    if (t.front() == '[') {
      inSection = asciiLower(t) == "[oledb]";
      continue;
    }
    if (inSection) return std::string(t);
  }
  return std::nullopt;
}

std::map<std::string, std::string> parseInitString(std::string_view s) {
  std::map<std::string, std::string> props;
  size_t i = 0;
  while (i < s.size()) {
    // Key: up to a single "=", where "==" stands for a literal "=".
    std::string key;
    while (i < s.size()) {
      if (s[i] == '=') {
        if (i + 1 < s.size() && s[i + 1] == '=') {
          key += '=';
          i += 2;
          continue;
        }
        break;
      }
      if (s[i] == ';') break;
      key += s[i++];
    }
    if (i >= s.size() || s[i] == ';') {  // a bare word without "=": skip it
      ++i;
      continue;
    }
    ++i;  // past "="
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::string value;
    if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
      char quote = s[i++];
      while (i < s.size()) {
        if (s[i] == quote) {
          if (i + 1 < s.size() && s[i + 1] == quote) {
            value += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += s[i++];
      }
      while (i < s.size() && s[i] != ';') ++i;  // blanks after the closing quote
    } else {
      size_t end = s.find(';', i);
      if (end == std::string_view::npos) end = s.size();
      value = std::string(trimmed(s.substr(i, end - i)));
      i = end;
    }
    ++i;  // past ";"
    std::string k = asciiLower(trimmed(key));
    if (!k.empty()) props[k] = value;
  }
  return props;
}

OdbcTarget odbcTargetFor(const std::map<std::string, std::string>& p, const std::filesystem::path& applicationFolder,
                         const std::vector<std::string>& installedDrivers, const DriverConventions& conventions) {
  std::string provider(trimmed(property(p, "provider")));
  OdbcTarget target;
  if (asciiLower(provider) == "sqlite") {
    std::string written = property(p, "data source");
    if (written.empty()) throw DataLinkError("The data link names no database file");
    std::filesystem::path file = pathFromUtf8(written);
    // A name without a root is the application folder's; one with a root but no drive ("\\dados\\pos.db"
    // on Windows) stays on the drive the driver takes it on.
    if (!file.has_root_directory()) file = applicationFolder / file;
    target.kind = DatabaseKind::SQLite;
    target.sqliteFile = file.lexically_normal();
    // The SQLite driver takes the file name as it stands, so a ";" cannot be written into it. Its
    // separators are written "/", which the driver's library reads on every platform.
    std::string database = utf8OfPath(target.sqliteFile, PathSeparators::Forward);
    if (database.find(';') != std::string::npos) throw DataLinkError("The database file name holds a \";\"");
    // The busy time-out travels in the connection string, so the pool hands out only connections that keep it.
    target.connectionString = "DRIVER=" + odbcValue(sqliteDriver(installedDrivers)) + ";Database=" + database +
                              ";NoCreat=1;StepAPI=1;Timeout=" + std::to_string(kSQLiteBusyTimeout.count()) + ";";
    target.server = database;
    return target;
  }
  if (!isSqlServerProvider(provider)) throw DataLinkError("Unsupported data link provider: " + provider);

  std::string driver = chooseSqlServerDriver(installedDrivers, conventions);
  bool freeTds = asciiLower(driver) == "freetds";
  std::string dataSource(trimmed(property(p, "data source")));
  std::string cs = "DRIVER=" + odbcValue(driver) + ";";
  bool encrypt = isTrue(property(p, "use encryption for data"));
  if (freeTds) {
    ServerAddress a = parseDataSource(dataSource);
    // A server named without port or instance listens on SQL Server's own port, as every client
    // takes it (this driver would take port 0 and never connect). An instance's port is asked of
    // the server's browser service.
    if (a.port.empty() && a.instance.empty()) a.port = kSqlServerDefaultPort;
    cs += "Server=" + freeTdsValue(hostAndInstance(a), "server") + ";";
    if (!a.port.empty()) cs += "Port=" + freeTdsValue(a.port, "port") + ";";
    // A named protocol version: SQL Server answers with the version it speaks. Left to detect it,
    // the driver falls back to older protocols on a fresh connection whose login has no time-out,
    // and a server that accepts the connection but never answers would hold the call for ever.
    cs += "TDS_Version=7.4;ClientCharset=UTF-8;";
    // Every wait for the server's answer gives up after the call time-out: the driver applies its
    // own time-out to each read of every request, the transaction's steps (autocommit turned off
    // and on, commit, rollback) included, which the statement and connection time-out attributes
    // leave unbounded in this driver.
    cs += "Timeout=" + std::to_string(kDatabaseCallTimeout.count()) + ";";
    if (encrypt) cs += "Encryption=require;";
  } else {
    if (conventions.dataSourceAsWritten) {
      // The platform's own drivers read every form the data-link file may hold: "host\\instance",
      // ".", "(local)", "tcp:host,port", "np:..." and "lpc:...".
      cs += "Server=" + odbcValue(dataSource.empty() ? std::string("(local)") : dataSource) + ";";
    } else {
      ServerAddress a = parseDataSource(dataSource);
      cs += "Server=" + odbcValue(hostAndInstance(a) + (a.port.empty() ? "" : "," + a.port)) + ";";
    }
    // Unencrypted unless the data link asks for encryption, as the data link's own provider does
    // (the newest drivers would otherwise insist on a certificate that a local SQL Server Express,
    // with its self-signed one, cannot offer).
    cs += encrypt ? "Encrypt=yes;" : "Encrypt=no;";
    if (isTrue(property(p, "trust server certificate"))) cs += "TrustServerCertificate=yes;";
  }
  auto value = [freeTds](std::string_view v, const char* what) { return freeTds ? freeTdsValue(v, what) : odbcValue(v); };
  if (auto db = property(p, "initial catalog"); !db.empty()) cs += "Database=" + value(db, "catalog") + ";";
  if (isTrue(property(p, "integrated security"))) {
    cs += "Trusted_Connection=Yes;";
  } else {
    cs += "UID=" + value(property(p, "user id"), "user name") + ";PWD=" + value(property(p, "password"), "password") + ";";
    for (const char* key : {"user id", "password"})
      if (std::string value = property(p, key); !value.empty()) target.credentials.push_back(value);
  }
  target.kind = DatabaseKind::SqlServer;
  target.server = dataSource.empty() ? "(local)" : dataSource;
  target.catalog = property(p, "initial catalog");
  ServerAddress named = parseDataSource(dataSource);
  target.instanceLookup = !named.instance.empty() && named.port.empty();
  target.connectionString = cs;
  return target;
}

// Where the credential stands as a word of its own (a user "sa" is not looked for inside "database").
std::string credentialsRemoved(std::string text, const std::vector<std::string>& credentials) {
  auto isWordCharacter = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  for (const std::string& secret : credentials) {
    if (secret.empty()) continue;
    for (std::size_t at = text.find(secret); at != std::string::npos;) {
      std::size_t end = at + secret.size();
      bool word = (at == 0 || !isWordCharacter(text[at - 1])) && (end == text.size() || !isWordCharacter(text[end]));
      if (word) text.replace(at, secret.size(), "***");
      at = text.find(secret, word ? at + 3 : at + 1);
    }
  }
  return text;
}

namespace {

std::map<std::string, std::string> dataLinkProperties(const std::filesystem::path& file) {
  std::string bytes;
  try {
    bytes = readWholeFile(file);
  } catch (const std::system_error&) {
    throw DataLinkError("The data link file cannot be read");
  }
  auto init = initStringOfDataLink(bytes);
  if (!init) throw DataLinkError("The data link file holds no initialisation string");
  return parseInitString(*init);
}

}  // namespace

DataLinkSummary summarizeDataLink(const std::filesystem::path& file) {
  auto p = dataLinkProperties(file);
  std::string provider(trimmed(property(p, "provider")));
  std::string dataSource(trimmed(property(p, "data source")));
  if (asciiLower(provider) == "sqlite") return {DatabaseKind::SQLite, dataSource};
  if (!isSqlServerProvider(provider)) throw DataLinkError("Unsupported data link provider: " + provider);
  return {DatabaseKind::SqlServer, dataSource.empty() ? "(local)" : dataSource};
}

OdbcTarget loadDataLink(const std::filesystem::path& file, const std::filesystem::path& applicationFolder,
                        const std::vector<std::string>& installedDrivers) {
  return odbcTargetFor(dataLinkProperties(file), applicationFolder, installedDrivers, platformDriverConventions());
}

}  // namespace vantel
