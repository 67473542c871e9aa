// The start-up check of "preconfirmacao" on real SQLite databases.
#include <gtest/gtest.h>

#include "database/schema_check.h"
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

TEST(SchemaCheck, DoesNothingWithoutADatabase) {
  ServiceFolder folder;
  std::filesystem::remove(folder.path() / "Vantel.UDL");
  EXPECT_NO_THROW(checkPreconfirmacaoSchema());
  EXPECT_EQ(columnsOf(folder.db()), "");
}

}  // namespace
}  // namespace vantel
