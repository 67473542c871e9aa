// Binding requests to interfaces, the dispatch- and call-level faults, the data-provider and
// publishing operations, and calls of the waiter service through the dispatcher.
#include <gtest/gtest.h>

#include "tests/support/test_folder.h"
#include "web/soap/soap_dispatcher.h"
#include "web/soap/soap_namespaces.h"
#include "web/soap/text_rules.h"
#include "web/vantel_registrations.h"

namespace vantel::soap {
namespace {

// Runs SOAP requests through a dispatcher in-process and compares status, fault text and fragments
// of the reply XML. The helper here wraps an operation in an envelope and dispatches it with a
// fresh dispatcher, while the mayBlock test builds its own dispatcher because it asks about
// requests without running them. Both work on the global registries, so registration is repeated
// many times in one process and must not add duplicates. Tests whose operations read tables first
// create a ServiceFolder, which has to outlive the calls.
SoapReply call(const std::string& path, const std::string& action, const std::string& operationXml,
               const std::string& contentType = "text/xml") {
  registerPublishedInterfaces();
  SoapDispatcher dispatcher(InvokableRegistry::global(), TypeRegistry::global());
  std::string body = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" + operationXml +
                     "</soap:Body></soap:Envelope>";
  return dispatcher.dispatch(path, action, body, contentType);
}

// Returns the text between the fault tags exactly as it stands in the XML, so expected values must
// be written escaped, such as &lt;x&gt; for <x>. A reply without a fault gives "", which the
// callers take as success. The 13 is the length of "<faultstring>".
std::string faultString(const SoapReply& reply) {
  auto start = reply.body.find("<faultstring>");
  auto end = reply.body.find("</faultstring>");
  if (start == std::string::npos || end == std::string::npos) return "";
  return reply.body.substr(start + 13, end - start - 13);
}

// A non-empty action decides the interface and the path is not a fallback: the lower-case action
// fails with 500 although its path names a registered interface. The path counts only when the
// action is empty or just a pair of quotes, and its interface name matches in any case.
TEST(SoapBinding, ByActionOrByPath) {
  const std::string waiter = "urn:VantelWebServiceIntf-IVantelWebService";
  const std::string platform = kPlatformTypesNs;
  // Exactly as long as the echo limit, so the rows below can work out where a fault cuts a value.
  // With "urn:" in front, 4 characters go to the prefix and substr(4) leaves the x's that still
  // fit; "/soap/" takes 6 in the same way. The provider name x64 + "yz" loses just its last two
  // letters.
  const std::string x64(kEchoedCharacters, 'x');
  struct Case {
    std::string path;
    std::string action;
    // 500 where no interface could be bound, 200 once one was, even if the call then ends in a
    // fault. The status alone therefore does not tell success from failure.
    int status;
    std::string fault;  // "" for a successful GetTables call
    // Rows that give only four values send this operation; the rows for other interfaces have to
    // name one of their own.
    std::string operation = "<GetTables/>";
  } cases[] = {
      {"/soap/IVantelWebService", waiter + "#GetConsumo", 200, ""},
      {"/soap", "\"" + waiter + "#GetConsumo\"", 200, ""},
      {"/soap", waiter, 200, ""},
      {"/soap", waiter + "#GetLogo", 200, ""},  // the body decides the operation
      {"/soap/IVantelWebService", "urn:vantelwebserviceintf-ivantelwebservice", 500,
       "No interface  registered for soap action 'urn:vantelwebserviceintf-ivantelwebservice'"},
      {"/soap/ivantelwebservice", "", 200, ""},
      {"/soap/ivantelwebservice", "\"\"", 200, ""},
      {"/soap", "", 500, "No interface  registered for URL '/soap'"},
      {"/soap", "\"", 500, "No invokable class registered that implements interface inquire_v1.InquireSoap of (soap action/path) \""},
      {"/soap", "\"#x\"", 500, "No invokable class registered that implements interface inquire_v1.InquireSoap of (soap action/path) \"#x\""},
      {"/soap", "<x>", 500, "No interface  registered for soap action '&lt;x&gt;'"},
      {"/soap", "urn:Midas-IAppServer", 200, "Provider not exported: Orders",
       "<AS_GetRecords><ProviderName>Orders</ProviderName></AS_GetRecords>"},
      {"/soap", platform + "-IAppServerSOAP", 200, "Provider not exported: p1",
       "<SAS_GetRecords><ProviderName>p1</ProviderName></SAS_GetRecords>"},
      {"/soap", "urn:_VantelSOAPDataModule-IVantelSOAPDataModule", 200, "Provider not exported: ",
       "<SAS_Execute/>"},
      {"/soap/IVantelSOAPDataModule", "", 200, "Provider not exported: q", "<SAS_DataRequest><providername>q</providername></SAS_DataRequest>"},
      // Faults repeat only the start of a value from the request.
      {"/soap", "urn:" + x64, 500, "No interface  registered for soap action 'urn:" + x64.substr(4) + "'"},
      {"/soap/" + x64, "", 500, "No interface  registered for URL '/soap/" + x64.substr(6) + "'"},
      {"/soap/IAppServer", "", 200, "Provider not exported: " + x64,
       "<AS_GetRecords><ProviderName>" + x64 + "yz</ProviderName></AS_GetRecords>"},
      // A text holding elements is no text; a variant holding elements is a structured value, which
      // no operation here takes.
      {"/soap/IAppServer", "", 200, "'&lt;a/&gt;' is not a valid string value",
       "<AS_DataRequest><ProviderName><a/></ProviderName></AS_DataRequest>"},
      {"/soap/IAppServer", "", 200, "Provider not exported: P",
       "<AS_DataRequest><ProviderName>P</ProviderName><Data><row id=\"1\"><a>x</a></row></Data></AS_DataRequest>"},
  };
  test::ServiceFolder folder;  // GetTables reads an empty restaurant
  for (const auto& c : cases) {
    SoapReply reply = call(c.path, c.action, c.operation);
    EXPECT_EQ(reply.status, c.status) << c.path << " " << c.action;
    EXPECT_EQ(reply.contentType, "text/xml; charset=utf-8");
    EXPECT_EQ(faultString(reply), c.fault) << c.path << " " << c.action;
    if (c.fault.empty()) {
      // Finding this element also proves that the body chose the operation, since some of these
      // rows name GetConsumo or GetLogo in the action.
      EXPECT_NE(reply.body.find("<NS1:GetTablesResponse"), std::string::npos) << reply.body;
    }
  }
}

TEST(SoapDispatch, DataProviderAndPublishingListings) {
  SoapReply names = call("/soap/IAppServer", "", "<AS_GetProviderNames/>");
  // An empty result is written differently by the two interfaces: nil here, but a string array of
  // length 0 for SAS_GetProviderNames below.
  EXPECT_NE(names.body.find("<NS1:AS_GetProviderNamesResponse xmlns:NS1=\"urn:Midas-IAppServer\"><return xsi:nil=\"true\"/>"),
            std::string::npos)
      << names.body;
  SoapReply soapNames = call("/soap/IAppServerSOAP", "", "<SAS_GetProviderNames/>");
  EXPECT_NE(soapNames.body.find("<return xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:string[0]\"/>"),
            std::string::npos)
      << soapNames.body;
  // Out and var arguments follow the result even when nothing was read for them.
  SoapReply portTypes = call("/soap/IWSDLPublish", "", "<GetPortTypeList/>");
  // Matches the count, the names and their order in one string, so publishing another interface or
  // changing the order of registration means changing this text as well.
  EXPECT_NE(portTypes.body.find("<return xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:string[6]\">"
                                "<item xsi:type=\"xsd:string\">InquireSoap</item><item xsi:type=\"xsd:string\">IWSDLPublish</item>"
                                "<item xsi:type=\"xsd:string\">IVantelWebService</item><item xsi:type=\"xsd:string\">IAppServer</item>"
                                "<item xsi:type=\"xsd:string\">IAppServerSOAP</item>"
                                "<item xsi:type=\"xsd:string\">IVantelSOAPDataModule</item></return>"),
            std::string::npos)
      << portTypes.body;
}

TEST(SoapDispatch, CallLevelFaultsAnswer200) {
  test::ServiceFolder folder;
  struct Case {
    std::string body;
    std::string fault;
  } cases[] = {
      {"<NoSuchOperation/>", "No method named 'NoSuchOperation' is supported by interface 'IVantelWebService'"},
      {"<GetConsumo><Mesa>1x</Mesa></GetConsumo>", "'1x' is not a valid integer value"},
  };
  // These rows need the consumo table no more than the fault does: the first fails on the
  // operation name, the second on turning "1x" into an integer.
  for (const auto& c : cases) {
    SoapReply reply = call("/soap/IVantelWebService", "", c.body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(faultString(reply), c.fault);
  }
  // An error escaping the operation: its own text.
  folder.db().exec("DROP TABLE consumo");
  SoapReply reply = call("/soap/IVantelWebService", "", "<GetTables/>");
  EXPECT_EQ(reply.status, 200);
  // Searched for rather than compared whole, because the database may put more text around the
  // message.
  EXPECT_NE(faultString(reply).find("no such table: consumo"), std::string::npos) << reply.body;
  // A failed operation must not leave a response element beside the fault.
  EXPECT_EQ(reply.body.find("GetTablesResponse"), std::string::npos);
  // Attachments are not taken apart.
  SoapReply multipart = call("/soap/IVantelWebService", "", "<GetTables/>", "multipart/related; boundary=x");
  // The envelope is the same well-formed one as before, and only the content type differs. As the
  // table is already dropped, running GetTables would give the database error instead, so this
  // exact text shows that the request is refused before the operation runs.
  EXPECT_EQ(multipart.status, 200);
  EXPECT_EQ(faultString(multipart), "SOAP attachments (multipart/related) are not supported");
}

// Which calls may wait on the database, told before they run: those that only read the images do
// not, and neither does a request that is answered with a fault.
TEST(SoapDispatch, TellsTheCallsThatMayBlock) {
  registerPublishedInterfaces();
  SoapDispatcher dispatcher(InvokableRegistry::global(), TypeRegistry::global());
  struct Case {
    std::string path;
    std::string operationXml;
    bool mayBlock;
  } cases[] = {
      {"/soap/IVantelWebService", "<GetLogo/>", false},
      {"/soap/IVantelWebService", "<GetBanner/>", false},
      {"/soap/IVantelWebService", "<GetTotal><Mesa>1</Mesa><Lugar>1</Lugar></GetTotal>", true},
      {"/soap/IVantelWebService", "<AcceptBill/>", true},
      {"/soap/IVantelWebService", "<NoSuchOperation/>", false},
      {"/soap/NoSuchInterface", "<GetTotal/>", false},
  };
  for (const auto& c : cases) {
    std::string body = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
                       c.operationXml + "</soap:Body></soap:Envelope>";
    // The action is empty, so the path alone selects the interface, as it does in dispatch.
    EXPECT_EQ(dispatcher.mayBlock(c.path, "", body), c.mayBlock) << c.path << " " << c.operationXml;
  }
  // A body that cannot be parsed must give false rather than throw.
  EXPECT_FALSE(dispatcher.mayBlock("/soap/IVantelWebService", "", "not xml"));
}

}  // namespace
}  // namespace vantel::soap
