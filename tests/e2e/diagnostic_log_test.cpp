// The diagnostic log of the real executable on standard error: each kind of event read back from
// it, and none of what must never be logged (the data link's credentials, a PIN, a customer's name
// or taxpayer number) even at the most detailed level.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/running_server.h"
#include "tests/support/loopback.h"
#include "tests/web/http/loopback_client.h"

namespace vantel::test {
namespace {

const std::string kPath = "/soap/IVantelWebService";
const std::string kAction = "\"urn:VantelWebServiceIntf-IVantelWebService#Call\"";

// Replaces the whole file, in binary so that the CR LF in the text reach it as written.
void writeText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// The log's lines without their time: "level event fields...".
std::vector<std::string> logLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    // Other text on standard error is passed over. A time takes 29 characters and a space follows,
    // so a longer line with '-' at 4 and 'T' at 10 is taken for an event.
    if (line.size() > 30 && line[4] == '-' && line[10] == 'T') lines.push_back(line.substr(line.find(' ') + 1));
  }
  return lines;
}

// Both parts must be on the same line: start at its beginning, holding anywhere in it. An empty
// holding is found in every line, so then the beginning alone decides.
bool hasLine(const std::vector<std::string>& lines, const std::string& start, const std::string& holding = "") {
  for (const std::string& line : lines)
    if (line.rfind(start, 0) == 0 && line.find(holding) != std::string::npos) return true;
  return false;
}

TEST(DiagnosticLog, TellsTheServersLifeAndWhatWentWrong) {
  RunningServer server;
  server.addSmallRestaurant();
  const std::string port = std::to_string(server.port());
  writeText(server.folder() / "VantelWebService.ini",
            "[GERAL]\r\nPORTA=" + port + "\r\nCLIENTES=127.0.0.1/32\r\nREGISTO=debug\r\n");
  ASSERT_TRUE(server.start());

  EXPECT_EQ(server.soap(kPath, kAction, "<GetTables/>").status, 200);
  server.soap(kPath, kAction, "<GetTotal><Mesa>sete</Mesa><Lugar>2</Lugar></GetTotal>");
  {
    http::testing_support::LoopbackClient outsider(server.port(), "127.0.0.2");
    outsider.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(outsider.closedWithin(5000));
  }
  // 70 << 10 is 71,680 bytes in one header, answered with 431, Request Header Fields Too Large.
  HttpAnswer tooLarge = server.request("GET / HTTP/1.1\r\nX-Large: " + std::string(70 << 10, 'a') + "\r\n\r\n");
  EXPECT_EQ(tooLarge.status, 431);
  // The database goes away for a call, then comes back.
  std::filesystem::rename(server.folder() / "pos.db", server.folder() / "pos.away");
  // The answer is not checked here: the call makes the server find out that the file is gone, and
  // the next successful one ends the outage that down_for measures.
  server.soap(kPath, kAction, "<GetTables/>");
  std::filesystem::rename(server.folder() / "pos.away", server.folder() / "pos.db");
  EXPECT_EQ(server.soap(kPath, kAction, "<GetTables/>").status, 200);
  // The operator's commands.
  const std::string newPort = std::to_string(server.port() + 1);
  EXPECT_EQ(server.ctl({"porta", newPort}).first, 0);
  // Keeps the helper on the server's new port. port and newPort were made before this, so below
  // they still mean the old and the new one.
  server.setPort(static_cast<std::uint16_t>(server.port() + 1));
  EXPECT_EQ(server.ctl({"parar"}).first, 0);
  EXPECT_EQ(server.ctl({"iniciar"}).first, 0);
  EXPECT_EQ(server.stop(), 0);

  const auto lines = logLines(server.errors());
  // The cases are looked up one by one, so their order is not checked. What changes from run to
  // run, such as the version, the folder and the length of the outage, falls between start and
  // holding or after them.
  struct Case {
    std::string start;
    std::string holding;
  } cases[] = {
      {"info program.start version=", " platform=linux log_level=debug log=\"standard error\""},
      {"info database.target kind=sqlite server=", "pos.db"},
      {"info database.schema_checked kind=sqlite server=", " done="},
      {"info settings.read file=", " port=" + port + " allowed_networks=127.0.0.1/32"},
      {"info server.listening address=0.0.0.0 port=" + port, ""},
      {"info server.started port=" + port, ""},
      {"warning soap.fault operation=GetTotal client=127.0.0.1 fault=\"'sete' is not a valid integer value\"", ""},
      {"warning request.refused reason=not-allowed client=127.0.0.2", ""},
      {"warning request.refused reason=header-too-large client=127.0.0.1 status=431", ""},
      {"warning database.unreachable kind=sqlite server=", "message=\"The database file cannot be opened\""},
      {"info database.reachable kind=sqlite server=", " down_for="},
      {"info server.port_changed from=" + port + " to=" + newPort, ""},
      {"info server.started port=" + newPort, ""},
      {"info server.stopped by=operator", ""},
      {"info server.stopped by=exit", ""},
      {"info program.exit handlers_left_running=no", ""},
  };
  for (const Case& c : cases) EXPECT_TRUE(hasLine(lines, c.start, c.holding)) << c.start << "\n" << server.errors();
}

// Every operation at the most detailed level, on a data link with credentials that fail and on the
// restaurant's database: none of the secrets or personal data shows in the log.
TEST(DiagnosticLog, NeverHoldsCredentialsPinsOrCustomerData) {
  RunningServer server;
  server.addSmallRestaurant();
  server.db().exec("INSERT INTO clientes VALUES ('Quintino Vaz', '509877731');");
  writeText(server.folder() / "VantelWebService.ini",
            "[GERAL]\r\nPORTA=" + std::to_string(server.port()) + "\r\nREGISTO=debug\r\n");
  const std::filesystem::path dataLink = server.folder() / "Vantel.UDL";
  std::string sqliteLink;
  {
    std::ifstream in(dataLink, std::ios::binary);
    sqliteLink.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A SQL Server that does not listen, with a user and a password.
  const std::string sqlServerLink = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                                    "Provider=SQLOLEDB.1;Password=Segredo-77x;Persist Security Info=True;"
                                    "User ID=utilizador_pos;Initial Catalog=pos;Data Source=127.0.0.1," +
                                    std::to_string(freeLoopbackPort()) + "\r\n";
  // In place before the start, so that the first calls fail on a link holding a password; error
  // texts from that path are where credentials could slip into the log.
  writeText(dataLink, sqlServerLink);
  ASSERT_TRUE(server.start());
  const std::vector<std::string> calls = {
      "<GetEmployeeList/>",
      "<GetCustomerName><Contribuinte>509877731</Contribuinte></GetCustomerName>",
      "<AcceptBill><Empregado>1</Empregado><Mesa>7</Mesa><Lugar>2</Lugar><TipoPagamento>1</TipoPagamento><VD>0</VD>"
      "<Nome>Quintino Vaz</Nome><Contribuinte>509877731</Contribuinte></AcceptBill>",
  };
  for (const std::string& call : calls) server.soap(kPath, kAction, call);
  writeText(dataLink, sqliteLink);
  // The same calls have to succeed now without a restart, so the server must take up the changed
  // link by itself.
  for (const std::string& call : calls) EXPECT_EQ(server.soap(kPath, kAction, call).status, 200) << call;
  // An added element holding the customer's name shows whether the log repeats pieces of a
  // request.
  server.soap(kPath, kAction, "<GetCustomerName><Contribuinte>509877731</Contribuinte><Extra>Quintino Vaz</Extra></GetCustomerName>");
  EXPECT_EQ(server.stop(), 0);

  const std::string log = server.errors();
  // These two show that the log saw both databases; without them an empty log would pass the
  // search below.
  EXPECT_NE(log.find("database.unreachable kind=sqlserver"), std::string::npos) << log;
  EXPECT_NE(log.find("database.reachable kind=sqlite"), std::string::npos) << log;
  // The first two come from the SQL Server link, "p&ss<1>" and "Maria" from addSmallRestaurant,
  // the others from this test's customer. The whole of standard error is searched, not just the
  // lines with a time.
  for (const char* secret : {"Segredo-77x", "utilizador_pos", "p&ss<1>", "Quintino", "509877731", "Maria"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
}

// "vantelctl info": the state since when, calls and faults per operation, refusals by reason, the
// database and where the log goes.
TEST(StatusView, TellsStateCallsRefusalsDatabaseAndLog) {
  RunningServer server;
  server.addSmallRestaurant();
  const std::string port = std::to_string(server.port());
  writeText(server.folder() / "VantelWebService.ini",
            "[GERAL]\r\nPORTA=" + port + "\r\nCLIENTES=127.0.0.1/32\r\nREGISTO=verbose\r\n");
  ASSERT_TRUE(server.start());
  // A level that does not exist: said so, and the default taken.
  EXPECT_NE(server.errors().find(" info program.start "), std::string::npos);
  EXPECT_NE(server.errors().find(" error settings.unreadable key=REGISTO line=\"REGISTO=verbose\" taken=info"),
            std::string::npos)
      << server.errors();
  // Two GetTables, one GetTotal that fails on "sete" and one that succeeds make the 4 calls and 1
  // fault expected below; the refused client counts apart, as no call.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(server.soap(kPath, kAction, "<GetTables/>").status, 200);
  server.soap(kPath, kAction, "<GetTotal><Mesa>sete</Mesa><Lugar>2</Lugar></GetTotal>");
  EXPECT_EQ(server.soap(kPath, kAction, "<GetTotal><Mesa>7</Mesa><Lugar>2</Lugar></GetTotal>").status, 200);
  {
    http::testing_support::LoopbackClient outsider(server.port(), "127.0.0.2");
    outsider.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(outsider.closedWithin(5000));
  }
  auto [code, text] = server.ctl({"info"});
  EXPECT_EQ(code, 0);
  // A range-for over a braced list needs elements of one type, so the literals are wrapped to
  // match the first, a std::string. The start time and the folder vary and are left out.
  for (const std::string& expected :
       {"Estado: em execução, porta " + port + ", desde ", std::string("Chamadas atendidas: 4 (falhas: 1)\n"),
        std::string("  GetTables: 2 (falhas: 0)\n  GetTotal: 2 (falhas: 1)\n"), std::string("Pedidos recusados: 1\n  not-allowed: 1\n"),
        std::string("Base de dados: sqlite em "), std::string(", a responder\n  Último sucesso: 20"),
        std::string("  Última falha: nenhuma\n"), std::string("Registo: standard error\n")})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // Stopping ends the service but not the process, so the control socket still answers and the
  // port is still told.
  EXPECT_EQ(server.ctl({"parar"}).first, 0);
  EXPECT_NE(server.ctl({"info"}).second.find("Estado: parado, porta " + port), std::string::npos);
}

}  // namespace
}  // namespace vantel::test
