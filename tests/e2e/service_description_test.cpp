// The service description of the real executable over loopback: WSDL documents with addresses from
// the Host header and from the port override file beside the executable, the listing page and the
// inspection document; then real clients: PHP's SoapClient built from the WSDL document calls every
// operation, and headless Chromium follows the links of the listing page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/e2e/running_server.h"

namespace vantel::test {
namespace {

// Checks the service description from the client's side, with a fresh server for each test. One
// test compares raw HTTP answers; the other two start an outside client through a shell, collect
// its printed transcript and compare it whole with the expected text. Those two first probe for
// the tools they need and skip when one is absent, so a missing tool does not count as a failure.
// The fixture fills the database and starts the server before a test body runs.
struct Command {
  int status = -1;
  std::string output;
};

// Runs a shell command, bounded by `timeout` (and killed 10 s later if the end it is sent is not
// enough), and collects what it printed.
Command run(const std::string& command, int seconds) {
  // run("php x.php 2001", 60) gives "timeout -k 10 60 php x.php 2001 2>&1". popen reads standard
  // output alone, so the redirection is what brings error messages into the result.
  std::string line = "timeout -k 10 " + std::to_string(seconds) + " " + command + " 2>&1";
  Command result;
  FILE* pipe = ::popen(line.c_str(), "r");
  // The status stays -1 here, so a caller expecting 0 fails.
  if (pipe == nullptr) return result;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
  // This is a wait status, not an exit code: 0 means a normal exit with code 0, while exit code 1
  // reads as 256 and timeout's own 124 as 31744.
  result.status = ::pclose(pipe);
  return result;
}

// False also when the program does not exist, since timeout then exits with 127; this makes it
// usable as a probe for installed tools.
bool succeeds(const std::string& command) {
  return std::system(("timeout -k 10 60 " + command + " >/dev/null 2>&1").c_str()) == 0;
}

class ServiceDescription : public ::testing::Test {
 protected:
  void SetUp() override {
    server.addSmallRestaurant();
    // A fatal failure in SetUp keeps the test body from running against a server that is not
    // there.
    ASSERT_TRUE(server.start()) << server.output();
  }

  HttpAnswer get(const std::string& target, const std::string& host) const {
    return server.request("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
  }

  // The first SOAP address in the document, or an empty string when there is none.
  static std::string location(const HttpAnswer& a) {
    auto at = a.body.find("<soap:address location=\"");
    if (at == std::string::npos) return "";
    // Steps over the 24 characters of the searched text, up to the first one of the address.
    at += 24;
    return a.body.substr(at, a.body.find('"', at) - at);
  }

  RunningServer server;
};

TEST_F(ServiceDescription, DocumentsAndPagesOverTheWire) {
  const std::string port = std::to_string(server.port());
  HttpAnswer wsdl = get("/wsdl/IVantelWebService", "example.org:8080");
  EXPECT_EQ(wsdl.status, 200);
  EXPECT_NE(wsdl.head.find("\r\nContent-Type: text/xml; charset=utf-8\r\n"), std::string::npos) << wsdl.head;
  // Port 8080 is not taken from the server: a port in the Host header is used as given.
  EXPECT_EQ(location(wsdl), "http://example.org:8080/soap/IVantelWebService");
  // Without a port in Host, the server's own is added. The name keeps the requested lower case but
  // loses the trailing slash.
  EXPECT_EQ(location(get("/wsdl/ivantelwebservice/", "example.org")),
            "http://example.org:" + port + "/soap/ivantelwebservice");

  // The port override file beside the executable, read at every request.
  writeFile(server.folder() / "VantelWebService_WSDLADMIN.INI",
            "[IVantelWebService]\r\nLan=http://10.0.0.5:2001/soap/IVantelWebService\r\n");
  HttpAnswer overridden = get("/wsdl/IVantelWebService", "example.org");
  EXPECT_NE(overridden.body.find("<port name=\"Lan\" binding=\"tns:IVantelWebServicebinding\">"), std::string::npos);
  EXPECT_EQ(location(overridden), "http://10.0.0.5:2001/soap/IVantelWebService");

  HttpAnswer page = get("/", "127.0.0.1:" + port);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.head.find("\r\nContent-Type: text/html\r\n"), std::string::npos);
  EXPECT_NE(page.body.find("<title>VantelWebService</title>"), std::string::npos) << "named after the executable";
  EXPECT_NE(page.body.find("href=\"http://127.0.0.1:" + port + "/wsdl/IWSDLPublish\""), std::string::npos);

  HttpAnswer wsil = get("/Inspection.WSIL", "127.0.0.1:" + port);
  EXPECT_NE(wsil.head.find("\r\nContent-Type: text/xml; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(wsil.body.find("location=\"http://127.0.0.1:" + port + "/wsdl/IVantelWebService\""), std::string::npos);

  // The escaped name is decoded for the message, then its angle brackets are written as entities,
  // so the page shows them as text.
  HttpAnswer missing = get("/wsdl/%3Cscript%3Ealert(1)", "127.0.0.1");
  EXPECT_EQ(missing.body,
            "<html><head></head><body><h1>Error Encountered</h1><P>Interface &lt;script&gt;alert(1) not found</P>"
            "</body></html>\r\n");
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServiceDescription, PhpSoapClientBuiltFromTheWsdl) {
  if (!succeeds("php -r 'exit(class_exists(\"SoapClient\") ? 0 : 1);'")) {
    GTEST_SKIP() << "PHP with its SOAP extension is not installed (packages php-cli and php-soap; scripts/install-deps)";
  }
  // The source directory macro must be a string literal, because it is joined to its neighbours at
  // compile time.
  Command php = run("php " VANTEL_E2E_SOURCE_DIR "/php_wsdl_client.php " + std::to_string(server.port()), 60);
  EXPECT_EQ(php.status, 0) << php.output;
  // Exact comparison, so a PHP warning on standard error fails the test too. The logo's eight
  // base64 characters carry six bytes.
  EXPECT_EQ(php.output,
            "employee 2|Ana|\n"
            "employee 1|Zé Gonçalves|p&ss<1>\n"
            "employee count 2 msg []\n"
            "table 7|0|Mesa 7\n"
            "table 7|2|Mesa 7 (Lugar 2)\n"
            "table count 2 msg []\n"
            "line 2|Café & <Bolo>|3.50\n"
            "line count 1 msg []\n"
            "none count 0 msg [Não existe consumo nesta mesa!]\n"
            "total 3.50 msg []\n"
            "accept []\n"
            "logo [iVBORwD/]\n"
            "banner []\n"
            "customer [Maria Ção]\n");
  // The transcript shows only an empty message for the acceptance, so the stored row is read
  // directly; the name must hold plain characters, not entities.
  EXPECT_EQ(server.db().scalar("SELECT nome || '|' || contribuinte FROM preconfirmacao WHERE mesa = 7 AND lugar = 2"),
            "João & <Filhos>|123");
}

TEST_F(ServiceDescription, ListingPageInHeadlessChromium) {
  for (const char* needed : {"/usr/bin/chromium", "/usr/bin/chromedriver", "/usr/bin/python3"}) {
    if (!std::filesystem::exists(needed)) {
      GTEST_SKIP() << needed << " is missing (packages chromium, chromium-driver, python3-selenium; scripts/install-deps)";
    }
  }
  // A Python module has no fixed path to look for, so importing it is the test.
  if (!succeeds("/usr/bin/python3 -c 'import selenium'")) {
    GTEST_SKIP() << "Selenium for Python is not installed (package python3-selenium; scripts/install-deps)";
  }
  // The profile path lies in this server's own run folder, apart from any other run.
  Command browser = run("/usr/bin/python3 " VANTEL_E2E_SOURCE_DIR "/browser_listing.py " +
                            std::to_string(server.port()) + " " + (server.folder() / "browser-profile").string(),
                        120);
  EXPECT_EQ(browser.status, 0) << browser.output;
  EXPECT_EQ(browser.output,
            "port types: IVantelWebService,IAppServer,IAppServerSOAP,IVantelSOAPDataModule,IWSDLPublish\n"
            "detail: /?intf=IVantelWebService IVantelWebService 8 | TConsumo GetConsumo(int Mesa, int Lugar, string Msg)\n"
            "wsdl: /wsdl/IVantelWebService definitions IVantelWebServiceservice 20\n"
            "wsdl: /wsdl/IAppServer definitions IAppServerservice 17\n"
            "wsdl: /wsdl/IAppServerSOAP definitions IAppServerSOAPservice 18\n"
            "wsdl: /wsdl/IVantelSOAPDataModule definitions IVantelSOAPDataModuleservice 18\n"
            "wsdl: /wsdl/IWSDLPublish definitions IWSDLPublishservice 12\n"
            "wsil: /inspection.wsil inspection  5\n");
}

}  // namespace
}  // namespace vantel::test
