// The default route: the service listing page (overview, detail view, registered types table) and
// the WS-Inspection document, with their links built from the Host header.
#include <gtest/gtest.h>

#include "tests/web/wsdl/publisher_fixture.h"
#include "tests/web/wsdl/xml_reading.h"
#include "web/wsdl/wsdl_document.h"

namespace vantel::wsdl::test {
namespace {

// There is no slash at the end because the detail links append "?intf=" directly to the host and
// port. The value must match the fixture's default Host header.
const std::string kBase = "http://h.example:2001";

// The cells of a registered types row, "|" between them, its address column replaced by "N".
std::string maskedRow(const std::string& row, std::string* address = nullptr) {
  // The added bars give the first and last cells a delimiter on both sides. The row "int|int|ns|
  // (integer)|1|" becomes "|int|int|ns| (integer)|1||" and yields six cells, the last one empty.
  std::vector<std::string> cells = between("|" + row + "|", "|", "|");
  // A row of another shape comes back unmasked and leaves `address` untouched, so the caller's
  // comparison fails and shows the row as it was.
  if (cells.size() != 6) return row;
  if (address != nullptr) *address = cells[4];
  cells[4] = "N";
  std::string out = cells[0];
  for (std::size_t i = 1; i < cells.size(); ++i) out += "|" + cells[i];
  return out;
}

// The visible text of the signature rows of a detail view.
std::vector<std::string> signatures(const std::string& page) {
  std::vector<std::string> out;
  // The class on the first cell picks out the signature rows of the detail view. The overview
  // writes its operation names in list items, which this pattern does not match.
  for (const auto& row : between(page, "<tr><td width=\"10%\" class=\"MethName\">", "</tr>\r\n")) {
    std::string text = visibleText(row);
    // The "&nbsp;" references have become blanks by now, so one search for the first other
    // character removes the indentation in front of the return type.
    out.push_back(text.substr(text.find_first_not_of(' ')));
  }
  return out;
}

TEST(ServiceListing, Overview) {
  PublisherFixture f;
  // All of these end at the overview: other paths, an inspection document name below a folder, an
  // empty `intf`, and InquireSoap, which is registered without an implementation.
  for (const char* target : {"/", "/favicon.ico", "/index.html?intf=ivantelwebservice", "/soap/IVantelWebService",
                             "/x/inspection.wsil", "/?intf=InquireSoap", "/?intf="}) {
    SCOPED_TRACE(target);
    Answer a = f.get(target);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.contentType, "text/html");
    const std::string& page = a.content;
    EXPECT_TRUE(page.starts_with("<html><head><meta name=\"serviceInspection\" content=\"inspection.wsil\">"
                                 "<title>VantelWebService</title></head><style"));
    EXPECT_NE(page.find("</style>\r\n<body><table class=\"MainBkgnd\""), std::string::npos);
    EXPECT_NE(page.find("VantelWebService - Service Info Page"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"Info\" width=\"99%\">\r\nVantelWebService - PortTypes:</td></tr>"), std::string::npos);
    EXPECT_TRUE(page.ends_with("</table></body></html>"));

    // The comparisons below are exact, so this is also the order on the page. InquireSoap must not
    // appear in it.
    const std::vector<std::string> names{"IVantelWebService", "IAppServer", "IAppServerSOAP", "IVantelSOAPDataModule",
                                         "IWSDLPublish"};
    std::vector<std::string> intfLinks, wsdlLinks, expectedIntf, expectedWsdl;
    for (const auto& n : names) {
      expectedIntf.push_back(kBase + "?intf=" + n + "\">" + n);
      expectedWsdl.push_back(kBase + "/wsdl/" + n);
    }
    EXPECT_EQ(between(page, "<a class=\"IntfName\" href=\"", "</a>\r\n"), expectedIntf);
    EXPECT_EQ(between(page, "<span class=\"WSDL\">[</span><a class=\"WSDL\" href=\"", "\">WSDL</a><span class=\"WSDL\">]</span>\r\n"),
              expectedWsdl);
    // One element is expected because a single interface of the five carries a description. The
    // position check that follows ties it to IWSDLPublish, the last one listed.
    EXPECT_EQ(between(page, "<table><tr><td width=\"2%\">&nbsp;</td><td><span class=\"Tip\">", "</span></td></tr></table>\r\n"),
              std::vector<std::string>{"Lists all the PortTypes published by this Service"});
    EXPECT_GT(page.find("Lists all the PortTypes"), page.find("?intf=IWSDLPublish"));
    EXPECT_EQ(page.find("class=\"Namespace\""), std::string::npos);
    // Operations as names alone, one list each.
    EXPECT_NE(page.find("<ul><li><span class=\"MethName\">GetTables</span></li></ul>"
                        "<ul><li><span class=\"MethName\">GetConsumo</span></li></ul>"),
              std::string::npos);
    // The WSIL row comes last.
    std::size_t wsil = page.find("WSIL:&nbsp;&nbsp;<span class=\"Tip\">Link to WS-Inspection document of Services <a href=\"" +
                                 kBase + "/inspection.wsil\">here</a></span></td></tr>\r\n");
    // This check is needed before the comparison below: a failed search gives npos, the largest
    // value of its type, which would pass as "greater".
    EXPECT_NE(wsil, std::string::npos);
    EXPECT_GT(wsil, page.rfind("MethName"));
  }
}

TEST(ServiceListing, DetailView) {
  PublisherFixture f;
  const Answer a = f.get("/?intf=IVantelWebService");
  // The fixture adds the form content type whenever the body is not empty, so here `intf` arrives
  // as a form field with no query in the target.
  const Answer posted = f.request("POST", "/", "h.example:2001", "intf=IVantelWebService");
  EXPECT_EQ(posted.content, a.content) << "fields of a form-encoded body count too";
  const std::string& page = a.content;
  EXPECT_NE(page.find("<a href=\"" + kBase + "\">VantelWebService</a>&nbsp;&gt;&nbsp;<span class=\"Off\">IVantelWebService</span>"),
            std::string::npos);
  EXPECT_NE(page.find("&nbsp;<span class=\"Namespace\">(urn:VantelWebServiceIntf-IVantelWebService)</span>\r\n"),
            std::string::npos);
  EXPECT_EQ(between(page, "<span class=\"IntfName\">", "</span>"), std::vector<std::string>{"IVantelWebService"});
  // The detail view must leave out the other services and the WSIL row that closes the overview.
  EXPECT_EQ(page.find("IAppServer"), std::string::npos);
  EXPECT_EQ(page.find("WSIL:"), std::string::npos);
  // A signature lists its parameters without their direction: Msg stands here like an ordinary
  // argument, although in the WSDL it is a part of the response alone.
  EXPECT_EQ(signatures(page), (std::vector<std::string>{
                                  "TEmployees GetEmployeeList(string Msg)",
                                  "TTables GetTables(string Msg)",
                                  "TConsumo GetConsumo(int Mesa, int Lugar, string Msg)",
                                  "string GetTotal(int Mesa, int Lugar, string Msg)",
                                  "string AcceptBill(int Empregado, int Mesa, int Lugar, int TipoPagamento, int VD, "
                                  "string Nome, string Contribuinte)",
                                  "string GetLogo()",
                                  "string GetBanner()",
                                  "string GetCustomerName(string Contribuinte)",
                              }));
  const std::vector<std::string> dataModule = signatures(f.get("/?intf=IVantelSOAPDataModule").content);
  // The checks below index up to 6, so a shorter list has to stop the test here.
  ASSERT_EQ(dataModule.size(), 7u) << "the inherited operations";
  EXPECT_EQ(dataModule[0], "anyType SAS_ApplyUpdates(string ProviderName, anyType Delta, int MaxErrors, int ErrorCount, "
                           "anyType OwnerData)");
  EXPECT_EQ(dataModule[3], "ArrayOfString SAS_GetProviderNames()");
  EXPECT_EQ(dataModule[6], "void SAS_Execute(string ProviderName, string CommandText, anyType Params, anyType OwnerData)");
}

TEST(ServiceListing, RegisteredTypesTable) {
  PublisherFixture f;
  auto rows = [&f](const std::string& target) {
    std::vector<std::string> out;
    // The pattern ends inside the class name, so each piece starts with the digit that completes
    // it, "0" or "1".
    for (const auto& row : between(f.get(target).content, "<tr><td class=\"TblRow", "</td></tr>")) {
      // "1">int</td><td class="TblRow1">int ... : the row's class, then its cells.
      std::string cls = row.substr(0, 1);
      // Position 3 skips the digit, the quote and the bracket. A row of class 1 that starts with
      // two "int" cells becomes "1:int|int", since the separator between cells repeats the row's
      // own class.
      out.push_back(cls + ":" + replaceAll(row.substr(3), "</td><td class=\"TblRow" + cls + "\">", "|"));
    }
    return out;
  };
  // The table appears for the value 1 and not for "true", so the parameter's mere presence is not
  // enough.
  EXPECT_TRUE(rows("/?types=true").empty());
  EXPECT_EQ(f.get("/?types=true").content.find("Registered Types"), std::string::npos);

  std::vector<std::string> before = rows("/?types=1");
  ASSERT_EQ(before.size(), 3u) << "the XML Schema built-ins alone";
  EXPECT_EQ(maskedRow(before[0]), "1:int|int|http://www.w3.org/2001/XMLSchema| (integer)|N|");
  EXPECT_EQ(maskedRow(before[1]), "0:string|string|http://www.w3.org/2001/XMLSchema| (text)|N|");

  // The call is made for its side effect: building the document enters the service's types in
  // `f.types`, the registry the publisher was constructed with. The page must show them without a
  // new publisher.
  wsdlDocument(f.interfaces, f.types, "IVantelWebService", "", {});
  std::vector<std::string> after = rows("/?types=1");
  ASSERT_EQ(after.size(), 9u);
  std::vector<std::string> added;
  // The first three rows are the built-ins, so the rows from index 3 on are the six types just
  // entered.
  for (std::size_t i = 3; i < after.size(); ++i) {
    added.push_back(maskedRow(after[i]));
  }
  // The leading digit continues the alternation of the whole table: even indexes have class 1, so
  // the row at index 3 starts with 0. Arrays show a kind in the fourth column, records their own
  // name followed by a blank.
  EXPECT_EQ(added, (std::vector<std::string>{
                       "0:TEmployees|TEmployees|urn:VantelWebServiceIntf| (dynamic array)|N|",
                       "1:TEmployee|TEmployee|urn:VantelWebServiceIntf|TEmployee |N|",
                       "0:TTables|TTables|urn:VantelWebServiceIntf| (dynamic array)|N|",
                       "1:TTable|TTable|urn:VantelWebServiceIntf|TTable |N|",
                       "0:TConsumo|TConsumo|urn:VantelWebServiceIntf| (dynamic array)|N|",
                       "1:TProduto|TProduto|urn:VantelWebServiceIntf|TProduto |N|",
                   }));
  // The "Address" column numbers the types in registration order, which tells them apart and
  // keeps its numbers as types are added, without showing where anything lies in memory.
  for (std::size_t i = 0; i < after.size(); ++i) {
    std::string address;
    maskedRow(after[i], &address);
    // If a row did not have six cells, `address` would still be empty here and the comparison
    // would fail.
    EXPECT_EQ(address, std::to_string(i + 1)) << after[i];
    if (i < before.size()) {
      // Rows are compared unmasked, so the class digit and the number must also stay the same when
      // types are appended behind them.
      EXPECT_EQ(after[i], before[i]);
    }
  }
  // The upper-case name shows that the parameter is matched without regard to case.
  std::string page = f.get("/?TYPES=1").content;
  EXPECT_NE(page.find("</table><a name=\"types\"></a><center><h3>Registered Types</h3>"), std::string::npos);
  EXPECT_TRUE(page.ends_with("</table></center></body></html>"));
}

TEST(ServiceListing, LinksEscapeTheHostHeader) {
  PublisherFixture f;
  // The quote and bracket at the start would close the href attribute if they were copied as they
  // stand, and the script element would become part of the page.
  Answer a = f.get("/", "\"><script>alert(1)</script>");
  EXPECT_EQ(a.content.find("<script>"), std::string::npos);
  // The header names no port, so the connection's local port is appended, and ":2001" follows the
  // escaped text.
  EXPECT_NE(a.content.find("href=\"http://&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;:2001?intf=IAppServer\""),
            std::string::npos);
}

TEST(InspectionDocument, ListsThePublishedServices) {
  PublisherFixture f;
  // The path is matched without regard to case, but only at the root: the overview test gets the
  // listing page for "/x/inspection.wsil".
  for (const char* target : {"/inspection.wsil", "/INSPECTION.WSIL"}) {
    SCOPED_TRACE(target);
    Answer a = f.get(target, "h.example:2001");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.contentType, "text/xml; charset=utf-8");
    EXPECT_TRUE(a.content.ends_with("</inspection>\r\n"));
    // Once every CR LF pair is removed, a line feed that is left must have stood without its CR:
    // "a\r\nb\n" would leave "ab\n".
    EXPECT_EQ(replaceAll(a.content, "\r\n", "").find('\n'), std::string::npos)
        << "every line ends with CR LF";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(a.content.c_str()));
    pugi::xml_node root = doc.document_element();
    EXPECT_EQ(expandedName(root), "{http://schemas.xmlsoap.org/ws/2001/10/inspection/}inspection");
    EXPECT_FALSE(root.child("link"));
    std::vector<std::string> services;
    for (pugi::xml_node s : elements(root)) {
      std::vector<std::string> children;
      for (pugi::xml_node c : elements(s)) children.push_back(c.name());
      EXPECT_EQ(children, (std::vector<std::string>{"abstract", "name", "description"}));
      pugi::xml_node d = s.child("description");
      EXPECT_STREQ(d.attribute("referencedNamespace").value(), "http://schemas.xmlsoap.org/wsdl/");
      // Name, abstract and location are joined into one text so that a single comparison covers
      // them and their order. A service without a description leaves nothing between the blank and
      // the "@".
      services.push_back(std::string(s.child_value("name")) + " " + s.child_value("abstract") + "@" +
                         d.attribute("location").value());
    }
    EXPECT_EQ(services, (std::vector<std::string>{
                            "IVantelWebService @" + kBase + "/wsdl/IVantelWebService",
                            "IAppServer @" + kBase + "/wsdl/IAppServer",
                            "IAppServerSOAP @" + kBase + "/wsdl/IAppServerSOAP",
                            "IVantelSOAPDataModule @" + kBase + "/wsdl/IVantelSOAPDataModule",
                            "IWSDLPublish Lists all the PortTypes published by this Service@" + kBase + "/wsdl/IWSDLPublish",
                        }));
  }
  // A Host header with markup stays text in the document.
  pugi::xml_document doc;
  // The parse succeeds only if the markup characters were escaped in the attribute. The parser
  // then decodes them, so the value below is the raw header with the local port added.
  ASSERT_TRUE(doc.load_string(f.get("/inspection.wsil", "a<b>&\"c").content.c_str()));
  EXPECT_STREQ(doc.document_element().child("service").child("description").attribute("location").value(),
               "http://a<b>&\"c:2001/wsdl/IVantelWebService");
}

}  // namespace
}  // namespace vantel::wsdl::test
