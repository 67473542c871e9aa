// The SOAP endpoint of the real executable over loopback, on a real SQLite database: every
// operation of the waiter service, texts that need escaping, parallel calls, and a third-party
// SOAP client.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <thread>

#include "tests/e2e/running_server.h"
#include "tests/support/threads_test.h"

namespace vantel::test {
namespace {

// Runs a fresh server process over a small SQLite restaurant for each test and judges the answers
// as raw text, not as parsed XML. The fixture fills the database and starts the server; a test
// then sends an operation through server.soap, or bytes of its own through server.request, and
// searches the status, head and body that come back. Writes are confirmed past the service, by
// reading the same database through server.db(). The last test leaves the decoding to a Perl
// client, whose printed lines must match exactly.
const std::string kPath = "/soap/IVantelWebService";
const std::string kAction = "\"urn:VantelWebServiceIntf-IVantelWebService#Call\"";

// GoogleTest builds a new fixture object for each test, so a bill accepted in one test is not seen
// by the next. A failed start is a fatal failure in SetUp, which makes GoogleTest skip the test
// body instead of calling a server that is not there.
class SoapEndpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    server.addSmallRestaurant();
    ASSERT_TRUE(server.start()) << server.output();
  }
  RunningServer server;
};

// The cases share one server and run in the order written, and the stored bill is read after the
// loop. The accepted name travels escaped in the request and must be stored unescaped.
TEST_F(SoapEndpoint, AnswersEveryOperation) {
  struct Case {
    std::string operation;
    std::vector<std::string> expected;  // fragments of the response, in order
  } cases[] = {
      {"<GetEmployeeList/>",
       {"<NS1:GetEmployeeListResponse", "SOAP-ENC:arrayType=\"NS2:TEmployee[2]\"", "<item href=\"#1\"/><item href=\"#2\"/>",
        "<Msg xsi:type=\"xsd:string\"></Msg>", "<sName xsi:type=\"xsd:string\">Ana</sName>",
        "<sPassword xsi:type=\"xsd:string\"></sPassword>", "<sName xsi:type=\"xsd:string\">Zé Gonçalves</sName>",
        "<sPassword xsi:type=\"xsd:string\">p&amp;ss&lt;1&gt;</sPassword>"}},
      {"<GetTables/>",
       {"NS2:TTable[2]", "<sName xsi:type=\"xsd:string\">Mesa 7</sName>",
        "<sName xsi:type=\"xsd:string\">Mesa 7 (Lugar 2)</sName>"}},
      {"<GetConsumo><Mesa>7</Mesa><Lugar>2</Lugar></GetConsumo>",
       {"NS2:TProduto[1]", "<sQty xsi:type=\"xsd:string\">2</sQty>",
        "<sName xsi:type=\"xsd:string\">Café &amp; &lt;Bolo&gt;</sName>", "<sPrice xsi:type=\"xsd:string\">3.50</sPrice>"}},
      {"<GetConsumo><Mesa>9</Mesa><Lugar>9</Lugar></GetConsumo>",
       {"NS2:TProduto[0]", "<Msg xsi:type=\"xsd:string\">Não existe consumo nesta mesa!</Msg>"}},
      {"<GetTotal><Mesa>7</Mesa><Lugar>2</Lugar></GetTotal>", {"<return xsi:type=\"xsd:string\">3.50</return><Msg"}},
      {"<AcceptBill><Empregado>1</Empregado><Mesa>7</Mesa><Lugar>2</Lugar><TipoPagamento>1</TipoPagamento><VD>0</VD>"
       "<Nome>João &amp; &lt;Filhos&gt;</Nome><Contribuinte>123</Contribuinte></AcceptBill>",
       {"<NS1:AcceptBillResponse", "<return xsi:type=\"xsd:string\"></return></NS1:AcceptBillResponse>"}},
      {"<GetLogo/>", {"<return xsi:type=\"xsd:string\">iVBORwD/</return>"}},
      {"<GetBanner/>", {"<return xsi:type=\"xsd:string\"></return>"}},
      {"<GetCustomerName><Contribuinte>123</Contribuinte></GetCustomerName>",
       {"<return xsi:type=\"xsd:string\">Maria Ção</return>"}},
  };
  for (const auto& c : cases) {
    HttpAnswer a = server.soap(kPath, kAction, c.operation);
    EXPECT_EQ(a.status, 200) << c.operation;
    EXPECT_NE(a.head.find("Content-Type: text/xml; charset=utf-8"), std::string::npos);
    // Each search begins where the previous fragment was found, so the order of the fragments
    // counts: both employee names may be present and the test still fails if they come in the
    // wrong order.
    size_t at = 0;
    for (const auto& fragment : c.expected) {
      auto found = a.body.find(fragment, at);
      EXPECT_NE(found, std::string::npos) << c.operation << "\nmissing: " << fragment << "\nin: " << a.body;
      // A missing fragment leaves the position alone, so the later fragments are still looked for
      // and one failure does not hide the others.
      if (found != std::string::npos) at = found;
    }
  }
  // The bill acceptance stored the texts as sent.
  EXPECT_EQ(server.db().scalar("SELECT nome || '|' || contribuinte FROM preconfirmacao"), "João & <Filhos>|123");
}

// Separates two kinds of failure by status: a path with no interface bound to it answers 500,
// while a parameter that cannot be converted is a SOAP fault under status 200.
TEST_F(SoapEndpoint, FaultsAndStatusCodes) {
  HttpAnswer unbound = server.soap("/soap", "", "<GetTables/>");
  EXPECT_EQ(unbound.status, 500);
  EXPECT_NE(unbound.body.find("No interface  registered for URL '/soap'"), std::string::npos) << unbound.body;
  HttpAnswer bad = server.soap(kPath, "", "<GetConsumo><Mesa>sete</Mesa></GetConsumo>");
  EXPECT_EQ(bad.status, 200);
  EXPECT_NE(bad.body.find("<faultstring>'sete' is not a valid integer value</faultstring>"), std::string::npos);
  // GET on the SOAP path is not the SOAP route's.
  HttpAnswer get = server.request("GET /soap/IVantelWebService HTTP/1.1\r\nHost: x\r\n\r\n");
  // The text SOAP-ENV would betray a SOAP envelope, a fault included, so its absence shows that
  // another route answered.
  EXPECT_EQ(get.body.find("SOAP-ENV"), std::string::npos);
}

TEST_F(SoapEndpoint, ChunkedBodyGetsTheSameAnswer) {
  // As curl, Java and .NET clients send a body whose length they do not give: in chunks, here cut at
  // odd places, with an extension and a trailer.
  const std::string operation = "<GetConsumo><Mesa>7</Mesa><Lugar>2</Lugar></GetConsumo>";
  const std::string envelope =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<soap:Body>" + operation + "</soap:Body></soap:Envelope>";
  std::string chunked;
  // The sizes run 7, 22, 67, 8, 25 and so on. The remainder plus one stays between 1 and 97, never
  // 0, because a chunk of length zero would end the body early. The position moves on by the old
  // size before the new one is worked out.
  for (std::size_t at = 0, size = 7; at < envelope.size(); at += size, size = size * 3 % 97 + 1) {
    std::string piece = envelope.substr(at, size);
    char line[32];
    // Chunk lengths are hexadecimal, so a piece of 22 bytes is announced as 16. The length comes
    // from the piece and not from the planned size, since substr cuts the last piece short.
    std::snprintf(line, sizeof line, "%zX%s\r\n", piece.size(), at == 0 ? ";first" : "");
    chunked += line + piece + "\r\n";
  }
  // The zero chunk ends the data, the trailer field follows it, and the blank line ends the
  // message.
  chunked += "0\r\nX-Sent-By: test\r\n\r\n";
  HttpAnswer byChunks = server.request("POST " + kPath + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                       "\r\nContent-Type: text/xml; charset=utf-8\r\nSOAPAction: " + kAction +
                                       "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked);
  HttpAnswer byLength = server.soap(kPath, kAction, operation);
  EXPECT_EQ(byChunks.status, 200);
  EXPECT_NE(byChunks.body.find("<sName xsi:type=\"xsd:string\">Café &amp; &lt;Bolo&gt;</sName>"), std::string::npos)
      << byChunks.head << "\n" << byChunks.body;
  // The whole head is compared, so a header that differed between the two ways of sending would
  // fail here, even with equal bodies.
  EXPECT_EQ(byChunks.head, byLength.head);
  EXPECT_EQ(byChunks.body, byLength.body);
}

THREADS_TEST_F(SoapEndpoint, ParallelCallsEachGetTheirAnswer) {
  constexpr int kThreads = 8;
  constexpr int kCallsEach = 10;
  // Each thread writes to its own element and the counts are read after the joins, so no lock is
  // needed.
  std::array<int, kThreads> good{};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCallsEach; ++i) {
        // Neighbouring threads ask for different operations at the same step, and each thread
        // alternates between the two. An answer delivered to the wrong caller would lack the
        // expected fragment and lower that thread's count of 10.
        bool tables = (t + i) % 2 == 0;
        HttpAnswer a = server.soap(kPath, kAction, tables ? "<GetTables/>" : "<GetTotal><Mesa>7</Mesa><Lugar>2</Lugar></GetTotal>");
        bool ok = a.status == 200 && (tables ? a.body.find("NS2:TTable[2]") != std::string::npos
                                             : a.body.find(">3.50</return>") != std::string::npos);
        good[static_cast<size_t>(t)] += ok ? 1 : 0;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[static_cast<size_t>(t)], kCallsEach) << t;
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(SoapEndpoint, ThirdPartyClientDecodesTheArrays) {
  // A client that hangs is ended after 120 seconds, and killed 10 seconds later if it ignores
  // that. Its error output is merged in, so a warning from Perl also breaks the exact comparison
  // below.
  std::string command =
      "timeout -k 10 120 perl " VANTEL_E2E_SOURCE_DIR "/soap_lite_client.pl " + std::to_string(server.port()) + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // pclose gives the wait status of the command, which is 0 only for a normal exit with code 0; a
  // time-out therefore shows up here.
  int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output,
            "table 7 0 Mesa 7\n"
            "table 7 2 Mesa 7 (Lugar 2)\n"
            "msg []\n"
            "line 2 Café & <Bolo> 3.50\n"
            "accept []\n");
  EXPECT_EQ(server.db().scalar("SELECT nome FROM preconfirmacao WHERE mesa = 7 AND lugar = 2"), "João & <Filhos>");
}

}  // namespace
}  // namespace vantel::test
