// The start-up check of "preconfirmacao" on real SQLite databases.
#include <gtest/gtest.h>

#include <sstream>

#include "base/text_encoding.h"
#include "database/database_visit.h"
#include "database/schema_check.h"
#include "diagnostics/diagnostic_log.h"
#include "tests/support/test_folder.h"

namespace vantel {
namespace {

using test::ServiceFolder;

std::string columnsOf(test::SqliteFixtureDb& db) {
  return db.scalar("SELECT group_concat(name || ':' || lower(type) || ':' || \"notnull\", ',') FROM pragma_table_info('preconfirmacao')");
}

const char* kFullColumns =
    "empregado:int:0,mesa:int:0,lugar:int:0,tipopag:int:0,vd:int:0,nome:varchar(50):0,contribuinte:varchar(50):0,"
    "datahora:datetime:1";

TEST(SchemaCheck, CreatesTheMissingTable) {
  ServiceFolder folder;
  checkPreconfirmacaoSchema();
  EXPECT_EQ(columnsOf(folder.db()), kFullColumns);
  folder.db().exec("INSERT INTO preconfirmacao(mesa, lugar) VALUES (1, 2)");
  EXPECT_FALSE(folder.db().scalar("SELECT datahora FROM preconfirmacao").empty());
  // Texts are limited to 50 characters, as on the point-of-sale's server.
  EXPECT_THROW(folder.db().exec("INSERT INTO preconfirmacao(nome) VALUES ('" + std::string(51, 'x') + "')"),
               std::runtime_error);
}

TEST(SchemaCheck, LeavesACompleteTableAlone) {
  ServiceFolder folder;
  checkPreconfirmacaoSchema();
  folder.db().exec("INSERT INTO preconfirmacao(mesa, lugar, datahora) VALUES (3, 4, '2020-01-01 10:00:00')");
  checkPreconfirmacaoSchema();
  EXPECT_EQ(columnsOf(folder.db()), kFullColumns);
  EXPECT_EQ(folder.db().scalar("SELECT mesa || '/' || lugar || '/' || datahora FROM preconfirmacao"),
            "3/4/2020-01-01 10:00:00");
}

TEST(SchemaCheck, AddsDatahoraToTablesThatLackIt) {
  for (bool withRows : {false, true}) {
    ServiceFolder folder;
    folder.db().exec(
        "CREATE TABLE preconfirmacao(empregado int NULL, mesa int NULL, lugar int NULL, tipopag int NULL, vd int NULL, "
        "nome varchar(50) NULL, contribuinte varchar(50) NULL)");
    if (withRows) folder.db().exec("INSERT INTO preconfirmacao VALUES (1, 2, 3, 4, 5, 'Ana', '123')");
    checkPreconfirmacaoSchema();
    EXPECT_EQ(columnsOf(folder.db()), kFullColumns) << withRows;
    if (withRows) {
      EXPECT_EQ(folder.db().scalar("SELECT empregado || mesa || lugar || tipopag || vd || nome || contribuinte FROM preconfirmacao"),
                "12345Ana123");
      // The rows carry the moment the column was added.
      EXPECT_EQ(folder.db().scalar("SELECT abs(julianday(datahora) - julianday('now', 'localtime')) < 0.01 FROM preconfirmacao"), "1");
    }
  }
}

// Every database the data link comes to name is checked at the first visit that reaches it, once;
// the log tells which database each check was of and what it did, or why it could not.
TEST(SchemaCheck, EachDatabaseTheDataLinkComesToNameIsCheckedAtItsFirstVisit) {
  std::ostringstream log;
  diag::startDiagnosticLog(diag::Level::Info, log);
  ServiceFolder folder;
  checkPreconfirmacaoSchema();  // at start-up: the database named then
  test::SqliteFixtureDb other(folder.path() / "other.db");
  other.exec("CREATE TABLE t(n int)");
  test::SqliteFixtureDb aView(folder.path() / "view.db");
  aView.exec("CREATE TABLE t(n int); CREATE VIEW preconfirmacao AS SELECT n AS mesa FROM t");
  auto visit = [] {
    DatabaseVisit visit;
    EXPECT_TRUE(visit.open());
  };
  folder.useDatabase("other.db");
  visit();
  EXPECT_EQ(columnsOf(other), kFullColumns);
  // Checked once: a table dropped afterwards is not made again by this process.
  other.exec("DROP TABLE preconfirmacao");
  visit();
  EXPECT_EQ(columnsOf(other), "");
  // A name that the table cannot take: the visit goes on, the log says why.
  folder.useDatabase("view.db");
  visit();
  diag::stopDiagnosticLog();
  const std::string text = log.str();
  for (const std::string& line :
       {"info database.schema_checked kind=sqlite server=" + utf8OfPath(folder.databaseFile(), PathSeparators::Forward) +
            " done=\"table preconfirmacao made\"",
        "info database.schema_checked kind=sqlite server=" + utf8OfPath(folder.path() / "other.db", PathSeparators::Forward) +
            " done=\"table preconfirmacao made\"",
        "warning database.schema_not_checked kind=sqlite server=" +
            utf8OfPath(folder.path() / "view.db", PathSeparators::Forward) + " reason="}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(text.find("other.db done", text.find("other.db done") + 1), std::string::npos) << text;  // once
}

TEST(SchemaCheck, DoesNothingWithoutADatabase) {
  ServiceFolder folder;
  std::filesystem::remove(folder.path() / "Vantel.UDL");
  EXPECT_NO_THROW(checkPreconfirmacaoSchema());
  EXPECT_EQ(columnsOf(folder.db()), "");
}

}  // namespace
}  // namespace vantel
