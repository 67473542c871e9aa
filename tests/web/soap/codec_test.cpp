// The message codec: exact bytes of responses and faults, and the reading of requests.
#include <gtest/gtest.h>

#include "service/VantelWebServiceIntf.h"
#include "web/soap/soap_codec.h"
#include "web/soap/text_rules.h"
#include "web/soap/xml_writer.h"
#include "web/vantel_registrations.h"

namespace vantel::soap {
namespace {

const std::string kHead =
    "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">";

const InterfaceEntry& waiterService() {
  static const InterfaceEntry entry = [] {
    static InvokableRegistry registry;
    registerPublishedInterfaces(registry);
    return *registry.find("IVantelWebService");
  }();
  return entry;
}

const OperationInfo& operation(const char* name) {
  for (const auto* op : waiterService().operations) {
    if (op->name == name) return *op;
  }
  throw std::logic_error(name);
}

TEST(SoapResponse, GetTablesWithTwoRows) {
  TTables tables = {{7, 0, "Mesa 7"}, {7, 2, "Mesa 7 (Lugar 2)"}};
  CallValues values{{Value{std::string()}}, toValue(tables)};
  TypeRegistry types;
  EXPECT_EQ(writeResponse(waiterService(), operation("GetTables"), values, types),
            kHead +
                "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
                "xmlns:NS2=\"urn:VantelWebServiceIntf\">"
                "<NS1:GetTablesResponse xmlns:NS1=\"urn:VantelWebServiceIntf-IVantelWebService\">"
                "<return xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:TTable[2]\"><item href=\"#1\"/><item href=\"#2\"/></return>"
                "<Msg xsi:type=\"xsd:string\"></Msg></NS1:GetTablesResponse>"
                "<NS2:TTable id=\"1\" xsi:type=\"NS2:TTable\"><iID xsi:type=\"xsd:int\">7</iID><iLugar xsi:type=\"xsd:int\">0</iLugar>"
                "<sName xsi:type=\"xsd:string\">Mesa 7</sName></NS2:TTable>"
                "<NS2:TTable id=\"2\" xsi:type=\"NS2:TTable\"><iID xsi:type=\"xsd:int\">7</iID><iLugar xsi:type=\"xsd:int\">2</iLugar>"
                "<sName xsi:type=\"xsd:string\">Mesa 7 (Lugar 2)</sName></NS2:TTable>"
                "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
  // The type registry met the record and array types on the way.
  EXPECT_EQ(types.lookup(TTableType()).xmlNamespace, "urn:VantelWebServiceIntf");
}

TEST(SoapResponse, EmptyGetTablesAndGetTotal) {
  TypeRegistry types;
  CallValues empty{{Value{std::string("Não existem mesas ocupadas!")}}, toValue(TTables{})};
  EXPECT_EQ(writeResponse(waiterService(), operation("GetTables"), empty, types),
            kHead +
                "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
                "xmlns:NS2=\"urn:VantelWebServiceIntf\">"
                "<NS1:GetTablesResponse xmlns:NS1=\"urn:VantelWebServiceIntf-IVantelWebService\">"
                "<return xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:TTable[0]\"/>"
                "<Msg xsi:type=\"xsd:string\">Não existem mesas ocupadas!</Msg></NS1:GetTablesResponse>"
                "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
  CallValues total{{Value{7}, Value{1}, Value{std::string()}}, Value{std::string("1.234,50€ & <b>")}};
  EXPECT_EQ(writeResponse(waiterService(), operation("GetTotal"), total, types),
            kHead +
                "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                "<NS1:GetTotalResponse xmlns:NS1=\"urn:VantelWebServiceIntf-IVantelWebService\">"
                "<return xsi:type=\"xsd:string\">1.234,50€ &amp; &lt;b&gt;</return><Msg xsi:type=\"xsd:string\"></Msg>"
                "</NS1:GetTotalResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

TEST(SoapResponse, RecordIdsRestartWithEveryEnvelope) {
  TypeRegistry types;
  CallValues values{{Value{std::string()}}, toValue(TConsumo{{"1", "a", "x"}, {"2", "b", "y"}, {"3", "c", "z"}})};
  for (int round = 0; round < 2; ++round) {
    std::string xml = writeResponse(waiterService(), operation("GetConsumo"), values, types);
    EXPECT_NE(xml.find("<item href=\"#1\"/><item href=\"#2\"/><item href=\"#3\"/>"), std::string::npos);
    auto first = xml.find("<NS2:TProduto id=\"1\"");
    auto second = xml.find("<NS2:TProduto id=\"2\"");
    auto third = xml.find("<NS2:TProduto id=\"3\"");
    EXPECT_TRUE(first < second && second < third && third != std::string::npos) << xml;
    EXPECT_NE(xml.find("<NS1:GetConsumoResponse xmlns:NS1="), std::string::npos);
  }
}

TEST(XmlWriter, KeepsEveryDocumentWellFormed) {
  struct Case {
    std::string input;
    std::string text;
    std::string attribute;
  } cases[] = {
      {"plain ASCII ~\x7F", "plain ASCII ~\x7F", "plain ASCII ~\x7F"},
      {"a&b<c>d\"e", "a&amp;b&lt;c&gt;d\"e", "a&amp;b&lt;c&gt;d&quot;e"},
      {"l1\r\nl2\tx", "l1&#13;\nl2\tx", "l1&#13;&#10;l2&#9;x"},
      {"ção €😀", "ção €😀", "ção €😀"},
      {std::string("nul\0bell\x07", 9), "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBD", "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBD"},
      {"bad \xC3( \xFF \xED\xA0\x80", "bad \xEF\xBF\xBD( \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "bad \xEF\xBF\xBD( \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string text, attribute;
    appendXmlText(text, c.input);
    appendXmlAttribute(attribute, c.input);
    EXPECT_EQ(text, c.text) << c.input;
    EXPECT_EQ(attribute, c.attribute) << c.input;
  }
}

TEST(SoapFaults, CallLevelAndDispatchLevelDocuments) {
  EXPECT_EQ(writeFault(SoapFault("Erro <x> & y")),
            kHead + "<SOAP-ENV:Body><SOAP-ENV:Fault><faultactor></faultactor><faultcode>SOAP-ENV:Server</faultcode>"
                    "<faultstring>Erro &lt;x&gt; &amp; y</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>");
  EXPECT_EQ(writeFault(SoapFault("Soap header H with attribute 'mustUnderstand' set to true was not handled",
                                 "MustUnderstand", true)),
            kHead + "<SOAP-ENV:Body><SOAP-ENV:Fault><faultactor></faultactor><faultcode>SOAP-ENV:MustUnderstand</faultcode>"
                    "<faultstring>Soap header H with attribute 'mustUnderstand' set to true was not handled</faultstring>"
                    "<detail><NS1:ERemotableException xmlns:NS1=\"urn:InvokeRegistry\" xsi:type=\"NS1:ERemotableException\">"
                    "</NS1:ERemotableException></detail></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>");
  EXPECT_EQ(writeDispatchFault("No interface  registered for soap action '<a>'"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
            "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><SOAP-ENV:Fault>"
            "<faultcode>SOAP-ENV:Server</faultcode><faultstring>No interface  registered for soap action '&lt;a&gt;'"
            "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

std::string envelope(const std::string& body, const std::string& envAttributes = "") {
  return "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"" +
         envAttributes + "><soap:Body>" + body + "</soap:Body></soap:Envelope>";
}

TEST(SoapRequest, ReadsParametersWhateverTheirFormOrOrder) {
  struct Case {
    std::string body;
    const char* operation;
    std::vector<std::string> arguments;  // ints as decimal text
  } cases[] = {
      {"<m:GetConsumo xmlns:m=\"urn:VantelWebServiceIntf-IVantelWebService\"><Mesa>7</Mesa><Lugar>2</Lugar></m:GetConsumo>",
       "GetConsumo", {"7", "2", ""}},
      {"<getconsumo><LUGAR xmlns=\"urn:other\">3</LUGAR><mesa xsi:type=\"xsd:string\">-12</mesa></getconsumo>",
       "GetConsumo", {"-12", "3", ""}},
      {"<GetConsumo><Mesa>  \t9 \n</Mesa></GetConsumo>", "GetConsumo", {"9", "0", ""}},
      {"<GetConsumo><Mesa></Mesa><Lugar/></GetConsumo>", "GetConsumo", {"0", "0", ""}},
      {"<GetConsumo><Mesa>$1F</Mesa><Lugar>0x10</Lugar></GetConsumo>", "GetConsumo", {"31", "16", ""}},
      {"<GetConsumo><Mesa>X0a</Mesa><Lugar>+5</Lugar><Msg>ignored</Msg></GetConsumo>", "GetConsumo", {"10", "5", ""}},
      {"<GetConsumo><Mesa xsi:nil=\"true\">4</Mesa><Lugar>2147483647</Lugar></GetConsumo>", "GetConsumo", {"0", "2147483647", ""}},
      {"<GetConsumo><Mesa>-2147483648</Mesa><Mesa>5</Mesa></GetConsumo>", "GetConsumo", {"-2147483648", "0", ""}},
      {"<GetCustomerName><Contribuinte> 123 </Contribuinte></GetCustomerName>", "GetCustomerName", {" 123 "}},
      {"<GetCustomerName><Contribuinte>a &amp; &lt;b&gt; ção</Contribuinte></GetCustomerName>", "GetCustomerName",
       {"a & <b> ção"}},
      // A scalar's value is its text and CDATA sections joined in order, references decoded, untrimmed.
      {"<GetCustomerName><Contribuinte><![CDATA[Zé & Filhos]]></Contribuinte></GetCustomerName>", "GetCustomerName",
       {"Zé & Filhos"}},
      {"<GetCustomerName><Contribuinte> a <![CDATA[<b>]]> &#233;&#x20AC;\n<![CDATA[]]><![CDATA[ z]]>  </Contribuinte>"
       "</GetCustomerName>",
       "GetCustomerName", {" a <b> é€\n z  "}},
      {"<GetConsumo><Mesa><![CDATA[1]]></Mesa><Lugar> <![CDATA[ 4]]>2&#x0A;</Lugar></GetConsumo>", "GetConsumo",
       {"1", "42", ""}},
      // Blanks alone, or blanks between the parameter elements, are no value.
      {"<GetConsumo>\n  <Mesa> \r\n\t</Mesa>\n  <Lugar>3</Lugar>\n</GetConsumo>", "GetConsumo", {"0", "3", ""}},
      {"<GetCustomerName>\n <Contribuinte>  </Contribuinte>\n</GetCustomerName>", "GetCustomerName", {""}},
      {"<GetCustomerName><Contribuinte href=\"#v1\"/></GetCustomerName><value id=\"v1\">from ref</value>",
       "GetCustomerName", {"from ref"}},
      {"<GetCustomerName><Contribuinte xsi:NULL=\"1\">x</Contribuinte></GetCustomerName>", "GetCustomerName", {""}},
      {"<GetTables/>", "GetTables", {""}},
  };
  for (const auto& c : cases) {
    SoapCall call = readRequest(envelope(c.body), waiterService());
    ASSERT_NE(call.operation, nullptr);
    EXPECT_EQ(call.operation->name, c.operation) << c.body;
    std::vector<std::string> got;
    for (size_t i = 0; i < call.values.arguments.size(); ++i) {
      const Value& v = call.values.arguments[i];
      got.push_back(call.operation->params[i].type->kind == TypeKind::Integer ? std::to_string(v.asInteger())
                                                                              : v.asText());
    }
    EXPECT_EQ(got, c.arguments) << c.body;
  }
}

TEST(SoapRequest, RefusesWhatItCannotRead) {
  const std::string soap12 = "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><GetTables/></e:Body></e:Envelope>";
  struct Case {
    std::string body;
    std::string message;
    const char* code;
  } cases[] = {
      {soap12, "Invalid SOAP request", "Server"},
      {"<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"/>", "Invalid SOAP request", "Server"},
      {"<root/>", "Invalid SOAP request", "Server"},
      {envelope("<GetTables/></soap:Body><soap:Body><GetTables/>"), "Multiple body elements not supported", "Server"},
      {envelope("<GetTables/>", " soap:encodingStyle=\"urn:other\""), "Unsupported SOAP encodingStyle urn:other", "Server"},
      {envelope("<GetTables soap:encodingStyle=\"x\"/>"), "Unsupported SOAP encodingStyle x", "Server"},
      {envelope("<GetConsumo><Mesa soap:encodingStyle=\"y\">1</Mesa></GetConsumo>"), "Unsupported SOAP encodingStyle y", "Server"},
      {envelope("<DropTables/>"), "No method named 'DropTables' is supported by interface 'IVantelWebService'", "Server"},
      {envelope("<GetConsumo><Lugar> abc </Lugar></GetConsumo>"), "'abc' is not a valid integer value", "Server"},
      {envelope("<GetConsumo><Lugar>2147483648</Lugar></GetConsumo>"), "'2147483648' is not a valid integer value", "Server"},
      {envelope("<GetConsumo><Lugar>0x123456789</Lugar></GetConsumo>"), "'0x123456789' is not a valid integer value", "Server"},
      {"<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header><Auth mustUnderstand=\"TRUE\"/>"
       "</soap:Header><soap:Body><GetTables/></soap:Body></soap:Envelope>",
       "Soap header Auth with attribute 'mustUnderstand' set to true was not handled", "MustUnderstand"},
  };
  for (const auto& c : cases) {
    try {
      readRequest(c.body, waiterService());
      ADD_FAILURE() << "accepted: " << c.body;
    } catch (const SoapFault& f) {
      EXPECT_EQ(f.what(), c.message) << c.body;
      EXPECT_EQ(f.faultCode, c.code) << c.body;
    }
  }
  // A header entry that need not be understood is ignored.
  EXPECT_NO_THROW(readRequest("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header>"
                              "<Auth mustUnderstand=\"0\"/></soap:Header><soap:Body><GetTables/></soap:Body></soap:Envelope>",
                              waiterService()));
}

// What the reader makes of a request: the arguments as text (integers in decimal), or the fault's
// message.
std::string outcome(const std::string& body) {
  try {
    SoapCall call = readRequest(body, waiterService());
    std::string out;
    for (size_t i = 0; i < call.values.arguments.size(); ++i) {
      const Value& v = call.values.arguments[i];
      out += (i == 0 ? "" : "|") + (call.operation->params[i].type->kind == TypeKind::Integer ? std::to_string(v.asInteger())
                                                                                               : v.asText());
    }
    return call.operation->name + "(" + out + ")";
  } catch (const SoapFault& f) {
    return std::string("fault ") + f.faultCode + ": " + f.what();
  }
}

TEST(SoapRequest, PrefixesResolveToTheDeclarationsInScope) {
  const std::string env = "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"";
  const std::string xsi = "\"http://www.w3.org/2001/XMLSchema-instance\"";
  const struct {
    std::string body;
    std::string outcome;
  } cases[] = {
      // The envelope's own prefix, default namespace, or an unbound one.
      {"<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body><GetTables/></Body></Envelope>", "GetTables()"},
      {"<q:Envelope><q:Body><GetTables/></q:Body></q:Envelope>", "fault Server: Invalid SOAP request"},
      // A declaration on the Body reaches the operation element; one on the operation element
      // rebinds the prefix there.
      {"<s:Envelope " + env + "><s:Body xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><GetTables e:encodingStyle=\"x\"/>"
       "</s:Body></s:Envelope>",
       "fault Server: Unsupported SOAP encodingStyle x"},
      {"<s:Envelope " + env + "><s:Body><GetTables xmlns:s=\"urn:other\" s:encodingStyle=\"x\"/></s:Body></s:Envelope>",
       "GetTables()"},
      // A declaration on a header entry or on one parameter ends with that element.
      {"<s:Envelope " + env + "><s:Header><A xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"/></s:Header><s:Body>"
       "<GetTables e:encodingStyle=\"x\"/></s:Body></s:Envelope>",
       "GetTables()"},
      {"<s:Envelope " + env + "><s:Body><GetConsumo><Mesa xmlns:i=" + xsi + " i:nil=\"true\">5</Mesa>"
       "<Lugar i:nil=\"true\">3</Lugar></GetConsumo></s:Body></s:Envelope>",
       "GetConsumo(0|3|)"},
      {"<s:Envelope " + env + "><s:Header xmlns:h=\"http://schemas.xmlsoap.org/soap/envelope/\"><A h:mustUnderstand=\"1\"/>"
       "</s:Header><s:Body><GetTables/></s:Body></s:Envelope>",
       "fault MustUnderstand: Soap header A with attribute 'mustUnderstand' set to true was not handled"},
      // The target of a reference is read in its own scope, not in the parameter's.
      {"<s:Envelope " + env + "><s:Body><GetCustomerName><Contribuinte href=\"#v\"/></GetCustomerName>"
       "<w xmlns:n=" + xsi + "><v id=\"v\" n:nil=\"1\">x</v></w></s:Body></s:Envelope>",
       "GetCustomerName()"},
      {"<s:Envelope " + env + "><s:Body><GetCustomerName><Contribuinte href=\"#v\" xmlns:n=" + xsi + "/></GetCustomerName>"
       "<w><v id=\"v\" n:nil=\"1\">x</v></w></s:Body></s:Envelope>",
       "GetCustomerName(x)"},
      // The first element with the id, wherever it stands; a reference without "#" names nothing.
      {"<s:Envelope " + env + "><s:Body><GetConsumo><Mesa href=\"#m\"/><Lugar href=\"m\">4</Lugar></GetConsumo>"
       "<a><b id=\"m\">7</b></a><c id=\"m\">8</c></s:Body></s:Envelope>",
       "GetConsumo(7|4|)"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.body), c.outcome) << c.body;
}

TEST(SoapRequest, FaultsEchoOnlyTheStartOfAValue) {
  const std::string x64(kEchoedCharacters, 'x');
  const std::string nines(3 * kEchoedCharacters, '9');
  std::string accents;
  for (size_t i = 0; i < 2 * kEchoedCharacters; ++i) accents += "é";
  std::string empties, nested, nestedEnd;
  for (int i = 0; i < 256 * 1024; ++i) empties += "<a/>";  // 1 MiB of elements
  for (int i = 0; i < 100000; ++i) {
    nested += "<a>";
    nestedEnd += "</a>";
  }
  auto firstBytes = [](const std::string& text) { return text.substr(0, kEchoedCharacters); };
  const struct {
    std::string body;
    std::string message;
  } cases[] = {
      // A scalar holding elements is an invalid value: the fault shows the start of its markup.
      {"<GetConsumo><Mesa><a/></Mesa></GetConsumo>", "'<a/>' is not a valid integer value"},
      {"<GetConsumo><Mesa>1<b x=\"2\">3<![CDATA[4]]></b><c/></Mesa></GetConsumo>",
       "'1<b x=\"2\">3<![CDATA[4]]></b><c/>' is not a valid integer value"},
      {"<GetCustomerName><Contribuinte>1<b>2</b></Contribuinte></GetCustomerName>", "'1<b>2</b>' is not a valid string value"},
      {"<GetConsumo><Mesa>" + empties + "</Mesa></GetConsumo>", "'" + firstBytes(empties) + "' is not a valid integer value"},
      {"<GetConsumo><Mesa>" + nested + nestedEnd + "</Mesa></GetConsumo>",
       "'" + firstBytes(nested) + "' is not a valid integer value"},
      // Long texts and names are cut after as many characters, never inside one.
      {"<GetConsumo><Mesa> " + nines + " </Mesa></GetConsumo>", "'" + firstBytes(nines) + "' is not a valid integer value"},
      {"<GetConsumo><Lugar>" + accents + "</Lugar></GetConsumo>",
       "'" + accents.substr(0, 2 * kEchoedCharacters) + "' is not a valid integer value"},
      {"<GetTables soap:encodingStyle=\"" + x64 + "yz\"/>", "Unsupported SOAP encodingStyle " + x64},
      {"<m:" + x64 + "yz xmlns:m=\"urn:m\"/>", "No method named '" + x64 + "' is supported by interface 'IVantelWebService'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    EXPECT_EQ(outcome(envelope(c.body)), "fault Server: " + c.message);
  }
  EXPECT_EQ(outcome("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header><" + x64 +
                    "yz mustUnderstand=\"1\"/></soap:Header><soap:Body><GetTables/></soap:Body></soap:Envelope>"),
            "fault MustUnderstand: Soap header " + x64 + " with attribute 'mustUnderstand' set to true was not handled");
}

// Bodies within the HTTP layer's limit whose prefixed attributes would each cost a walk over the
// attributes or the levels above them if prefixes were resolved one by one: a reader quadratic in
// the body's size spends many minutes on each (and the test runs into its time-out), a linear one
// a fraction of a second.
TEST(SoapRequest, ReadsInTimeLinearInTheBodySize) {
  constexpr int kMany = 300000;
  auto repeat = [](const std::string& piece, int count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i) out += piece;
    return out;
  };
  std::string declarations, declaredStyles;
  for (int i = 0; i < kMany / 2; ++i) {
    declarations += " xmlns:p" + std::to_string(i) + "=\"urn:p\"";
    declaredStyles += " p" + std::to_string(i) + ":encodingStyle=\"\"";
  }
  const std::string open = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"";
  const std::string close = "</soap:Body></soap:Envelope>";
  const struct {
    const char* shape;
    std::string body;
    std::string outcome;
  } cases[] = {
      {"undeclared prefixes on the Envelope", open + repeat(" q:encodingStyle=\"\"", kMany) + "><soap:Body><GetTables/>" + close,
       "GetTables()"},
      {"declared prefixes on the Envelope, used on the operation",
       open + declarations + "><soap:Body><GetTables" + declaredStyles + "/>" + close, "GetTables()"},
      {"a header entry under a wide Envelope",
       open + repeat(" a=\"\"", kMany / 2) + "><soap:Header><H" + repeat(" q:mustUnderstand=\"1\"", kMany / 2) +
           "/></soap:Header><soap:Body><GetTables/>" + close,
       "GetTables()"},
      {"a parameter", open + "><soap:Body><GetConsumo><Mesa" + repeat(" q:nil=\"1\"", kMany) + ">5</Mesa></GetConsumo>" + close,
       "GetConsumo(5|0|)"},
      {"a referenced value deep down",
       open + "><soap:Body><GetConsumo><Mesa href=\"#m\"/></GetConsumo>" + repeat("<a>", kMany) + "<v id=\"m\"" +
           repeat(" q:nil=\"1\"", kMany / 2) + ">6</v>" + repeat("</a>", kMany) + close,
       "GetConsumo(6|0|)"},
  };
  for (const auto& c : cases) {
    ASSERT_LE(c.body.size(), 16u * 1024 * 1024) << c.shape;
    EXPECT_EQ(outcome(c.body), c.outcome) << c.shape;
  }
}

TEST(SoapRequest, ParseFailureNamesTheLine) {
  std::string body = "<?xml version=\"1.0\"?>\n<soap:Envelope xmlns:soap=\"x\">\n<Body><GetTables></Body>"
                     " and a long tail of text that goes on\n</soap:Envelope>";
  try {
    readRequest(body, waiterService());
    FAIL();
  } catch (const SoapFault& f) {
    std::string m = f.what();
    auto lineAt = m.find("\r\nLine: 3\r\n");
    ASSERT_NE(lineAt, std::string::npos) << m;
    EXPECT_GT(lineAt, 0u);  // the parser's reason comes first
    EXPECT_EQ(m.substr(lineAt + 11), "<Body><GetTables></Body> and a long tail");
  }
  try {
    readRequest("", waiterService());
    FAIL();
  } catch (const SoapFault& f) {
    EXPECT_NE(std::string(f.what()).find("\r\nLine: 1\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace vantel::soap
