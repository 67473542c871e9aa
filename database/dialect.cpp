#include "database/dialect.h"

namespace vantel {
namespace {

// Each operation's statements side by side: SQL Server first, SQLite second.

// Schema check: the table, created when missing.
constexpr std::string_view kCreateIfMissingSqlServer[] = {
    "IF NOT EXISTS (SELECT * FROM sysobjects WHERE name = 'preconfirmacao' AND xtype = 'U')",
    "CREATE TABLE preconfirmacao(empregado int NULL, mesa int NULL, lugar int NULL, tipopag int NULL, vd int NULL, "
    "nome varchar(50) NULL, contribuinte varchar(50) NULL, datahora DATETIME NOT NULL DEFAULT GETDATE())"};
#define VANTEL_SQLITE_PRECONFIRMACAO_COLUMNS                                                              \
  "(empregado int NULL, mesa int NULL, lugar int NULL, tipopag int NULL, vd int NULL, "                   \
  "nome varchar(50) NULL CHECK (length(nome) <= 50), "                                                     \
  "contribuinte varchar(50) NULL CHECK (length(contribuinte) <= 50), "                                     \
  "datahora DATETIME NOT NULL DEFAULT (datetime('now', 'localtime')))"
constexpr std::string_view kCreateIfMissingSQLite = "CREATE TABLE IF NOT EXISTS preconfirmacao" VANTEL_SQLITE_PRECONFIRMACAO_COLUMNS;
constexpr std::string_view kCreateSQLite = "CREATE TABLE preconfirmacao" VANTEL_SQLITE_PRECONFIRMACAO_COLUMNS;

// Schema check: the probe whose result tells the table's columns.
constexpr std::string_view kProbeSqlServer = "SELECT TOP 1 * FROM preconfirmacao";
constexpr std::string_view kProbeSQLite = "SELECT * FROM preconfirmacao LIMIT 1";

// Schema check: the time-stamp column added to a table that lacks it. SQLite cannot add a NOT NULL
// column whose default is not a constant, so it rebuilds the table, stamping the rows it copies.
constexpr std::string_view kAddDatahoraSqlServer = "ALTER TABLE preconfirmacao ADD datahora DATETIME NOT NULL DEFAULT GETDATE()";
constexpr std::string_view kAddDatahoraSQLite[] = {
    "CREATE TABLE preconfirmacao_rebuilt" VANTEL_SQLITE_PRECONFIRMACAO_COLUMNS,
    "INSERT INTO preconfirmacao_rebuilt(empregado, mesa, lugar, tipopag, vd, nome, contribuinte, datahora) "
    "SELECT empregado, mesa, lugar, tipopag, vd, nome, contribuinte, datetime('now', 'localtime') FROM preconfirmacao",
    "DROP TABLE preconfirmacao",
    "ALTER TABLE preconfirmacao_rebuilt RENAME TO preconfirmacao"};
#undef VANTEL_SQLITE_PRECONFIRMACAO_COLUMNS

// GetEmployeeList. SQLite compares names without regard to letter case, as SQL Server's usual
// collation does.
constexpr std::string_view kEmployeesSqlServer =
    "SELECT codigo, nome, password FROM empregados WHERE (bloqueado = 0) AND ((frontoffice = 0) OR (frontoffice IS NULL)) "
    "ORDER BY nome";
constexpr std::string_view kEmployeesSQLite =
    "SELECT codigo, nome, password FROM empregados WHERE (bloqueado = 0) AND ((frontoffice = 0) OR (frontoffice IS NULL)) "
    "ORDER BY nome COLLATE NOCASE";

// GetTables: the same text serves both.
constexpr std::string_view kTables = "SELECT mesa, lugar FROM consumo WHERE mesa < 1001 GROUP BY mesa, lugar ORDER BY mesa, lugar";

// GetConsumo and GetTotal: the same text serves both.
constexpr std::string_view kConsumo =
    "SELECT SUM(qtd) AS qtd, descricao, SUM(valor) AS valor FROM consumo WHERE mesa = :mesa AND lugar = :lugar AND "
    "idobs = 0 GROUP BY codigo, descricao";
constexpr std::string_view kTotal = "SELECT SUM(valor) AS valor FROM consumo WHERE mesa = :mesa AND lugar = :lugar";

// AcceptBill: one batch on SQL Server; two statements on SQLite, which has no batch variables.
// The seat's pre-confirmation is replaced under an exclusive lock of the seat held to the end of
// the transaction: without it two pre-confirmations of one seat at once would both find no row to
// delete under READ COMMITTED and both insert. (SQLite's transactions take the database's write
// lock at the DELETE, which already orders them.) A lock not granted within the statement's
// time-out ends the call as any time-out does.
constexpr std::string_view kAcceptBillSqlServer[] = {
    "DECLARE @mesa INT, @lugar INT, @lugarBloqueado INT",
    "SET @mesa=:mesa",
    "SET @lugar=:lugar",
    "DECLARE @recurso NVARCHAR(64)",
    "SET @recurso = N'preconfirmacao ' + CAST(@mesa AS NVARCHAR(11)) + N' ' + CAST(@lugar AS NVARCHAR(11))",
    "EXEC @lugarBloqueado = sp_getapplock @Resource = @recurso, @LockMode = 'Exclusive', @LockOwner = 'Transaction'",
    "IF @lugarBloqueado < 0 RAISERROR('The seat could not be locked', 16, 1)",
    "DELETE FROM preconfirmacao WHERE mesa=@mesa AND lugar=@lugar",
    "INSERT INTO preconfirmacao(empregado, mesa, lugar, tipopag, vd, nome, contribuinte) VALUES (:empregado, @mesa, "
    "@lugar, :tipopag, :vd, :nome, :contribuinte)"};
constexpr std::string_view kAcceptBillSQLite[] = {
    "DELETE FROM preconfirmacao WHERE mesa=:mesa AND lugar=:lugar",
    "INSERT INTO preconfirmacao(empregado, mesa, lugar, tipopag, vd, nome, contribuinte) VALUES (:empregado, :mesa, "
    ":lugar, :tipopag, :vd, :nome, :contribuinte)"};

// GetCustomerName: the same text serves both.
constexpr std::string_view kCustomerName = "SELECT nome FROM clientes WHERE contribuinte = :contribuinte";

template <size_t N>
StatementLines lines(const std::string_view (&l)[N]) {
  return StatementLines(l, l + N);
}

template <size_t N>
std::vector<StatementLines> oneEach(const std::string_view (&l)[N]) {
  std::vector<StatementLines> out;
  for (auto s : l) out.push_back({s});
  return out;
}

Dialect makeSqlServer() {
  Dialect d;
  d.createTableIfMissing = lines(kCreateIfMissingSqlServer);
  d.createTable = {kCreateIfMissingSqlServer[1]};
  d.probeTable = {kProbeSqlServer};
  d.addDatahora = {{kAddDatahoraSqlServer}};
  d.employeeList = {kEmployeesSqlServer};
  d.tables = {kTables};
  d.consumo = {kConsumo};
  d.total = {kTotal};
  d.acceptBill = {lines(kAcceptBillSqlServer)};
  d.customerName = {kCustomerName};
  return d;
}

Dialect makeSQLite() {
  Dialect d;
  d.createTableIfMissing = {kCreateIfMissingSQLite};
  d.createTable = {kCreateSQLite};
  d.probeTable = {kProbeSQLite};
  d.addDatahora = oneEach(kAddDatahoraSQLite);
  d.employeeList = {kEmployeesSQLite};
  d.tables = {kTables};
  d.consumo = {kConsumo};
  d.total = {kTotal};
  d.acceptBill = oneEach(kAcceptBillSQLite);
  d.customerName = {kCustomerName};
  return d;
}

}  // namespace

const Dialect& dialectFor(DatabaseKind kind) {
  // Never destroyed: a handler left running when the process ends may still read them.
  static const Dialect& sqlServer = *new Dialect(makeSqlServer());
  static const Dialect& sqlite = *new Dialect(makeSQLite());
  return kind == DatabaseKind::SqlServer ? sqlServer : sqlite;
}

}  // namespace vantel
