// The WSDL route through the program's route table: every request form in order, the WebService
// Listing index, port addresses from the Host header and the server port, the port override file,
// and the error page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/web/wsdl/publisher_fixture.h"
#include "tests/web/wsdl/xml_reading.h"
#include "web/soap/soap_namespaces.h"
#include "web/wsdl/port_list.h"

namespace vantel::wsdl::test {
namespace {

// Compared as a whole, so the wording, the tags and the closing CR LF must all match what the
// server sends.
const std::string kForbidden = "<html><head></head><body><h1>Forbidden (403)</h1><P>Access Forbidden</P></body></html>\r\n";
const std::string kXml = "text/xml; charset=utf-8";

// Takes the name already escaped, as it must stand in the page, and does no escaping itself. The
// rows thus spell out the expected entities instead of having them computed.
std::string notFound(const std::string& escapedName) {
  return "<html><head></head><body><h1>Error Encountered</h1><P>Interface " + escapedName +
         " not found</P></body></html>\r\n";
}

// The ports of a WSDL answer: name and location of each.
std::vector<Port> portsOf(const Answer& a) {
  pugi::xml_document doc;
  // Recorded as a failure without stopping. Without this check, a broken document could pass for
  // one with no ports, which is the expected result for an empty override section.
  EXPECT_TRUE(doc.load_string(a.content.c_str())) << a.content;
  std::vector<Port> ports;
  // Names are matched with their prefix as text, so an address written under a prefix other than
  // "soap" would give an empty location. A missing service element gives an empty list, since
  // pugixml's null nodes can be read without harm.
  for (pugi::xml_node port : elements(doc.document_element().child("service"))) {
    ports.push_back({port.attribute("name").value(), port.child("soap:address").attribute("location").value()});
  }
  return ports;
}

// Reads the name attribute of the root element. The parse result is not checked: with no root
// element the name comes back as "", which matches no Document row.
std::string serviceNameOf(const Answer& a) {
  pugi::xml_document doc;
  doc.load_string(a.content.c_str());
  return doc.document_element().attribute("name").value();
}

TEST(WsdlRoute, RequestForms) {
  PublisherFixture f;
  // The status alone cannot tell the answers apart, since four of the five kinds come with 200.
  // Each kind is therefore pinned by its content type and body as well.
  enum class Kind { Listing, Forbidden, Document, NotFound, Empty };
  const struct {
    const char* method;
    const char* target;
    Kind kind;
    const char* detail;  // Document: the service name; NotFound: the escaped name in the page
  } cases[] = {
      {"GET", "/wsdl", Kind::Listing, ""},
      {"POST", "/wsdl/", Kind::Listing, ""},
      {"GET", "/wsdl/x/wsdl", Kind::Listing, ""},
      {"GET", "/wsdl/admin", Kind::Forbidden, ""},
      {"GET", "/wsdl/admin/", Kind::Forbidden, ""},
      {"HEAD", "/wsdl/admin/IVantelWebService", Kind::Forbidden, ""},
      {"GET", "/wsdl/IVantelWebService", Kind::Document, "IVantelWebServiceservice"},
      {"POST", "/wsdl/IVantelWebService/", Kind::Document, "IVantelWebServiceservice"},
      {"GET", "/wsdl/ivantelwebservice", Kind::Document, "IVantelWebServiceservice"},
      {"GET", "/wsdl/IWSDLPublish?x=1", Kind::Document, "IWSDLPublishservice"},
      {"GET", "/wsdl/InquireSoap", Kind::Document, "InquireSoapservice"},  // registered, not published
      {"GET", "/Wsdl/wsdl/IAppServer", Kind::Document, "IAppServerservice"},
      {"GET", "/wsdl/Nothing", Kind::NotFound, "Nothing"},
      {"GET", "/wsdl/Admin", Kind::NotFound, "Admin"},  // "admin" is compared exactly
      {"GET", "/wsdl/%3Cscript%3Ealert(1)", Kind::NotFound, "&lt;script&gt;alert(1)"},
      // Control characters cannot stand in a page, not even as references: U+FFFD takes their place.
      {"GET", "/wsdl/a%00b%01c%1Fd%7Fe%09f%0D%0Ag%22h", Kind::NotFound,
       "a&#65533;b&#65533;c&#65533;d&#65533;e\tf\r\ng&quot;h"},
      // "wsdl" before the name is matched without regard to case, as the route is.
      {"GET", "/WSDL/IVantelWebService", Kind::Document, "IVantelWebServiceservice"},
      {"GET", "/WSDL/IVANTELWEBSERVICE", Kind::Document, "IVantelWebServiceservice"},
      {"GET", "/Wsdl/Nothing", Kind::NotFound, "Nothing"},
      {"GET", "/wsdlx", Kind::Empty, ""},
      {"GET", "/WSDL", Kind::Empty, ""},
      {"GET", "/wsdl/IVantelWebService/x", Kind::Empty, ""},
      {"GET", "/wsdl/x/IVantelWebService", Kind::Empty, ""},
  };
  for (const auto& c : cases) {
    // Names the request in a failure message. The checks below are EXPECTs, so one bad row does
    // not hide the rows after it.
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    Answer a = f.request(c.method, c.target);
    switch (c.kind) {
      case Kind::Listing:
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.contentType, "text/html");
        // Only enough of the page to recognise it; the WebServiceListing test checks its table row
        // by row.
        EXPECT_NE(a.content.find("VantelWebService - WebService Listing"), std::string::npos);
        EXPECT_TRUE(a.content.ends_with("</body></html>\r\n"));
        break;
      case Kind::Forbidden:
        EXPECT_EQ(a.status, 403);
        EXPECT_EQ(a.contentType, "text/html");
        EXPECT_EQ(a.content, kForbidden);
        break;
      case Kind::Document:
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.contentType, kXml);
        EXPECT_TRUE(a.content.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        EXPECT_TRUE(a.content.ends_with("</definitions>\r\n"));
        // The service name keeps the registered spelling even when the request does not:
        // "/wsdl/ivantelwebservice" still gives "IVantelWebServiceservice". The port name behaves
        // differently, as the next test shows.
        EXPECT_EQ(serviceNameOf(a), c.detail);
        break;
      case Kind::NotFound:
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.contentType, "text/html");
        // An unknown interface is answered with 200, not 404. The name is percent-decoded first
        // and then escaped: "%3Cscript%3E" becomes "<script>" and stands in the page as
        // "&lt;script&gt;", while a decoded tab, CR or LF stays as it is.
        EXPECT_EQ(a.content, notFound(c.detail));
        break;
      case Kind::Empty:
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.contentType, "");
        EXPECT_EQ(a.content, "");
        break;
    }
  }
}

// The port name and the end of the location repeat the interface name as the request spelled it.
// The port number comes from the Host header if it has one, otherwise from the connection, and 80
// is left out: "h.example" on 2001 gives "h.example:2001", and "h.example:80" gives plain
// "h.example". With no Host header the host is taken from an absolute target, but not its port:
// "abs.example:81" on 2001 gives "abs.example:2001".
TEST(WsdlRoute, PortFromTheRequestedNameHostAndServerPort) {
  PublisherFixture f;
  const struct {
    const char* target;
    const char* host;  // the Host header; "" for none
    int serverPort;    // of the connection
    Port expected;
  } cases[] = {
      {"/wsdl/IVantelWebService", "h.example:2001", 2001,
       {"IVantelWebServicePort", "http://h.example:2001/soap/IVantelWebService"}},
      {"/wsdl/ivantelwebservice", "h.example:2001", 2001,
       {"ivantelwebservicePort", "http://h.example:2001/soap/ivantelwebservice"}},
      {"/wsdl/IVantelWebService", "h.example", 2001, {"IVantelWebServicePort", "http://h.example:2001/soap/IVantelWebService"}},
      {"/wsdl/IVantelWebService", "h.example:8080", 2001,
       {"IVantelWebServicePort", "http://h.example:8080/soap/IVantelWebService"}},
      {"/wsdl/IVantelWebService", "h.example", 80, {"IVantelWebServicePort", "http://h.example/soap/IVantelWebService"}},
      {"/wsdl/IVantelWebService", "h.example:80", 2001, {"IVantelWebServicePort", "http://h.example/soap/IVantelWebService"}},
      {"http://abs.example:81/wsdl/IAppServer", "", 2001, {"IAppServerPort", "http://abs.example:2001/soap/IAppServer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " Host: " + c.host);
    Answer a = f.request("GET", c.target, c.host, "", c.serverPort);
    // Comparing the whole list also proves that there is exactly one port.
    EXPECT_EQ(portsOf(a), (std::vector<Port>{c.expected}));
  }
}

TEST(WsdlRoute, PortOverrideFileReadAfreshForEveryDocument) {
  PublisherFixture f;
  // Each call makes a new request to the same fixture, so a change to the file between two calls
  // must show in the next document without a restart.
  auto portsFor = [&f](const std::string& name) { return portsOf(f.get("/wsdl/" + name)); };
  vantel::test::writeFile(f.portOverrideFile(),
                          "; ports of the back office\r\n[ivantelwebservice]\r\nA = http://x.example/soap\r\n"
                          "B=https://y.example:8443/soap/IVantelWebService\r\n\r\n[IAppServer]\r\n[Other]\r\nC=z\r\n");
  // The section replaces the computed port instead of adding to it, and its entries keep the order
  // of the file. It is found although the file writes its name in lower case.
  EXPECT_EQ(portsFor("IVantelWebService"),
            (std::vector<Port>{{"A", "http://x.example/soap"}, {"B", "https://y.example:8443/soap/IVantelWebService"}}));
  EXPECT_EQ(portsFor("IAppServer"), std::vector<Port>{}) << "an empty section gives no ports";
  // With no section of its own, this interface keeps the computed port. A missing section and an
  // empty one are thus different cases.
  EXPECT_EQ(portsFor("IWSDLPublish"),
            (std::vector<Port>{{"IWSDLPublishPort", "http://h.example:2001/soap/IWSDLPublish"}}));

  // Lines ending in a bare LF are read as well. A and B must be gone afterwards, which shows that
  // nothing is kept from the earlier reading.
  vantel::test::writeFile(f.portOverrideFile(), "[IVantelWebService]\nOnly=http://only.example/\n");
  EXPECT_EQ(portsFor("IVantelWebService"), (std::vector<Port>{{"Only", "http://only.example/"}}));
  std::filesystem::remove(f.portOverrideFile());
  // A missing file is no error: the computed port comes back.
  EXPECT_EQ(portsFor("IVantelWebService"),
            (std::vector<Port>{{"IVantelWebServicePort", "http://h.example:2001/soap/IVantelWebService"}}));
}

TEST(WsdlRoute, UnreadablePortFileGivesTheErrorPage) {
  PublisherFixture f;
  std::filesystem::create_directory(f.portOverrideFile());  // exists, but cannot be read as a file
  Answer a = f.get("/wsdl/IVantelWebService");
  // The error page, too, is sent with 200, so only its body shows that something went wrong.
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.contentType, "text/html");
  EXPECT_TRUE(a.content.starts_with("<html><head></head><style")) << a.content;
  EXPECT_EQ(a.content.find("margin-left"), std::string::npos) << "the error page sets no margins";
  EXPECT_TRUE(a.content.ends_with(
      "<body><h1>Error: Cannot read the port file VantelWebService_WSDLADMIN.INI: Is a directory/PortFileError"
      "</h1></body></html>"))
      << a.content;
  // The listing needs no port file.
  EXPECT_EQ(f.get("/wsdl").status, 200);

  // A pipe under the file's name is never opened: the page comes at once instead of waiting for a
  // writer (pages are made on the server's I/O threads).
  std::filesystem::remove(f.portOverrideFile());
  // mkfifo fails when the name is taken, hence the removal of the directory first. This is an
  // ASSERT because without the pipe there would be no file at all, and the request would give an
  // ordinary document.
  ASSERT_EQ(::mkfifo(f.portOverrideFile().c_str(), 0600), 0);
  a = f.get("/wsdl/IVantelWebService");
  EXPECT_TRUE(a.content.ends_with(
      "<body><h1>Error: Cannot read the port file VantelWebService_WSDLADMIN.INI: Not a regular file/PortFileError"
      "</h1></body></html>"))
      << a.content;
}

TEST(WsdlRoute, ErrorTextIsEscaped) {
  PublisherFixture f;
  // A Host header cannot break out of the page: every text from the request is escaped.
  Answer a = f.get("/wsdl", "x\"><script>alert(1)</script>");
  EXPECT_EQ(a.content.find("<script>"), std::string::npos);
  // The absence of "<script>" alone would also hold for a page that dropped the host. This check
  // shows that the host is there in escaped form, with the server port added because the header
  // names none.
  EXPECT_NE(a.content.find("http://x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;:2001/wsdl/IVantelWebService"),
            std::string::npos)
      << a.content;
}

TEST(WsdlRoute, WebServiceListing) {
  PublisherFixture f;
  for (const char* target : {"/wsdl", "/wsdl/"}) {
    SCOPED_TRACE(target);
    Answer a = f.get(target);
    // Lines joined with CR LF, the last one too.
    EXPECT_TRUE(a.content.starts_with("<html><head><title>VantelWebService</title></head><style type=\"text/css\">\r\n<!--"));
    EXPECT_NE(a.content.find("</style>\r\n<body><table class=\"MainBkgnd\""), std::string::npos);
    EXPECT_NE(a.content.find("\r\n<center><br>\r\n<table border=\"1\" cellspacing=\"1\" cellpadding=\"2\">\r\n"
                             "<tr><td class=\"TblHdr\">Port Type</td><td class=\"TblHdr\">Namespace URI</td>"
                             "<td class=\"TblHdr\">Documentation</td><td class=\"TblHdr\">WSDL</td></tr>\r\n"),
              std::string::npos);
    EXPECT_TRUE(a.content.ends_with("</table>\r\n</center>\r\n</body></html>\r\n"));

    std::vector<std::string> rows;
    // The header cells have the class TblHdr, so only data rows are cut out here. Borders between
    // cells become " | ", which lets a row be compared as one line.
    for (const auto& row : between(a.content, "<tr><td class=\"TblRow\">", "</tr>\r\n")) {
      rows.push_back(replaceAll(row, "</td><td class=\"TblRow\">", " | "));
    }
    const std::string platform = soap::kPlatformTypesNs;
    // Ends in "</td>" because a row is cut at "</tr>", which leaves the closing tag of its last
    // cell in place.
    auto link = [](const std::string& name) {
      return " | <a href=\"http://h.example:2001/wsdl/" + name + "\">" + name + "</a></td>";
    };
    // The order of the rows counts. An interface without documentation shows "&nbsp;" in that
    // cell.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "IVantelWebService | urn:VantelWebServiceIntf-IVantelWebService | &nbsp;" + link("IVantelWebService"),
                        "IAppServer | urn:Midas-IAppServer | &nbsp;" + link("IAppServer"),
                        "IAppServerSOAP | " + platform + " | &nbsp;" + link("IAppServerSOAP"),
                        "IVantelSOAPDataModule | urn:_VantelSOAPDataModule-IVantelSOAPDataModule | &nbsp;" +
                            link("IVantelSOAPDataModule"),
                        "IWSDLPublish | " + platform + " | Lists all the PortTypes published by this Service" +
                            link("IWSDLPublish"),
                    }));
  }
}

TEST(PortOverrideText, Sections) {
  // Calls the parser directly on one text that holds the awkward forms together: a byte order mark
  // before the first section, blanks inside the brackets, an indented comment, an entry without
  // "=", and a section that appears twice.
  const std::string text =
      "\xEF\xBB\xBF[First]\r\nP1=a\r\n[ second ]\r\n  ; a comment\r\n\r\n  N = http://x/y?a=b=c  \r\nbare\r\n"
      "[Empty]\r\n[second]\r\nLater=ignored\r\n";
  const struct {
    const char* portType;
    // nullopt means that the text has no such section, an empty list that the section is there
    // without entries.
    std::optional<std::vector<Port>> expected;
  } cases[] = {
      {"first", std::vector<Port>{{"P1", "a"}}},
      {"SECOND", std::vector<Port>{{"N", "http://x/y?a=b=c"}, {"bare", ""}}},
      {"Empty", std::vector<Port>{}},
      {"Missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portType);
    EXPECT_EQ(overridePorts(text, c.portType), c.expected);
  }
}

}  // namespace
}  // namespace vantel::wsdl::test
