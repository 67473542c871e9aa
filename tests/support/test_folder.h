// Test helpers shared by the rooms' tests: a private temporary folder that stands in for the
// executable's folder, data-link files written the way the configuration tools write them, and
// small SQLite databases built directly with the SQLite library.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

struct sqlite3;

namespace vantel::test {

// A fresh folder under the system's temporary directory, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Bytes of a data-link file holding `initString`, as UTF-16LE with byte-order mark (the published
// form) or as plain UTF-8.
std::string dataLinkBytes(const std::string& initString, bool utf16 = true);
void writeFile(const std::filesystem::path& file, const std::string& bytes);

// An open SQLite database file for building fixtures; statements run with exec() throw on error.
class SqliteFixtureDb {
 public:
  explicit SqliteFixtureDb(const std::filesystem::path& file);
  ~SqliteFixtureDb();
  SqliteFixtureDb(const SqliteFixtureDb&) = delete;
  SqliteFixtureDb& operator=(const SqliteFixtureDb&) = delete;
  void exec(const std::string& sql);
  // The first column of the first row as text ("" for NULL or no row).
  std::string scalar(const std::string& sql);

 private:
  sqlite3* db_ = nullptr;
};

// The point-of-sale tables the service reads, empty.
void createPointOfSaleTables(SqliteFixtureDb& db);

// A folder set up as the executable's folder: Vantel.UDL names the SQLite file "pos.db" beside it,
// which holds the point-of-sale tables. Restores the real executable folder when destroyed.
class ServiceFolder {
 public:
  ServiceFolder();
  ~ServiceFolder();
  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path databaseFile() const { return folder_ / "pos.db"; }
  SqliteFixtureDb& db() { return *db_; }
  // Points Vantel.UDL at another SQLite file (a relative name is taken from this folder).
  void useDatabase(const std::string& file);

 private:
  TempFolder folder_;
  std::unique_ptr<SqliteFixtureDb> db_;
};

}  // namespace vantel::test
