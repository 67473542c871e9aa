// The WSDL documents read back as XML: the waiter service against its contract (messages and parts,
// the six types, SOAP actions, binding namespace, service and ports), the other port types, an empty
// target namespace, the lasting effect on the type registry, the schema of a type system, and
// outside text in an address.
#include <gtest/gtest.h>

#include <thread>

#include "tests/web/wsdl/xml_reading.h"
#include "web/soap/soap_namespaces.h"
#include "web/vantel_registrations.h"
#include "web/wsdl/wsdl_document.h"

namespace vantel::wsdl::test {
namespace {

// Names are compared in the form "{namespace}local", which `expandedName` produces. A local name
// is simply appended, so WSDL + "part" is the full name of a part whatever prefix the document
// uses.
const std::string WSDL = "{http://schemas.xmlsoap.org/wsdl/}";
const std::string SOAPBIND = "{http://schemas.xmlsoap.org/wsdl/soap/}";
const std::string XS = "{http://www.w3.org/2001/XMLSchema}";
const std::string ENC = "{http://schemas.xmlsoap.org/soap/encoding/}";
const std::string V = "{urn:VantelWebServiceIntf}";
// This one has no braces because it is compared with the plain value of `encodingStyle`, while ENC
// serves for element and type names.
const std::string kEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
const std::string kTarget = "urn:example:target";
const std::string T = "{" + kTarget + "}";

using Parts = std::vector<std::pair<std::string, std::string>>;  // part name, expanded type

// A pair of registries for one test. The constructor fills the interfaces only, so the type
// registry starts with its built-ins and grows as `document` meets records and arrays. A test that
// depends on what is registered therefore needs an object of its own.
struct Published {
  soap::InvokableRegistry interfaces;
  soap::TypeRegistry types;
  Published() { registerPublishedInterfaces(interfaces); }
  std::string document(const std::string& portType, const std::string& target = kTarget,
                       const std::vector<Port>& ports = {}) {
    return wsdlDocument(interfaces, types, portType, target, ports);
  }
};

// The returned node is a handle into `doc`, so the caller's document must outlive it. A parse
// error is recorded but does not stop the test.
pugi::xml_node parse(pugi::xml_document& doc, const std::string& text) {
  // pugixml drops the XML declaration by default; the extra flag keeps it as the first child,
  // where the waiter service test reads its encoding.
  pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration);
  EXPECT_TRUE(result) << result.description() << "\n" << text;
  return doc.document_element();
}

Parts partsOf(pugi::xml_node message) {
  Parts parts;
  for (pugi::xml_node part : elements(message)) {
    EXPECT_EQ(expandedName(part), WSDL + "part");
    EXPECT_FALSE(part.attribute("element")) << "parts are typed, never elements";
    // The type is a prefixed name, resolved at the part itself, so that the test depends on the
    // namespace and not on the prefix chosen for it.
    parts.emplace_back(part.attribute("name").value(), expandedName(part, part.attribute("type").value()));
  }
  return parts;
}

// Both the element name and its `name` attribute have to match, since messages, port type and
// binding are siblings under the same root. When nothing matches, the failure is recorded and an
// empty node is returned; pugixml reads such a node as having no children or attributes, so the
// caller can go on.
pugi::xml_node childNamed(pugi::xml_node parent, const std::string& expanded, const std::string& name) {
  for (pugi::xml_node n : elements(parent)) {
    if (expandedName(n) == expanded && n.attribute("name").value() == name) return n;
  }
  ADD_FAILURE() << "no " << expanded << " named " << name;
  return {};
}

TEST(WsdlDocument, WaiterServiceAgainstItsContract) {
  Published p;
  std::string text = p.document("IVantelWebService", kTarget,
                                {{"IVantelWebServicePort", "http://h.example:2001/soap/IVantelWebService"}});
  pugi::xml_document doc;
  pugi::xml_node root = parse(doc, text);
  pugi::xml_node declaration = doc.first_child();
  EXPECT_EQ(declaration.type(), pugi::node_declaration);
  EXPECT_STREQ(declaration.attribute("encoding").value(), "utf-8");
  EXPECT_EQ(expandedName(root), WSDL + "definitions");
  EXPECT_STREQ(root.attribute("name").value(), "IVantelWebServiceservice");
  EXPECT_EQ(root.attribute("targetNamespace").value(), kTarget);
  EXPECT_EQ(root.attribute("xmlns:tns").value(), kTarget);
  EXPECT_STREQ(root.attribute("xmlns:ns1").value(), "urn:VantelWebServiceIntf");

  // Children: types, the sixteen messages, portType, binding, service.
  std::vector<std::string> order;
  for (pugi::xml_node n : elements(root)) order.push_back(expandedName(n));
  // Sixteen messages are a request and a response for each of the eight operations.
  std::vector<std::string> expectedOrder{WSDL + "types"};
  expectedOrder.insert(expectedOrder.end(), 16, WSDL + "message");
  expectedOrder.insert(expectedOrder.end(), {WSDL + "portType", WSDL + "binding", WSDL + "service"});
  EXPECT_EQ(order, expectedOrder);

  // Messages: the operation's index in the name; responses carry "return" first, as the answers do.
  const std::string xint = XS + "int", xstring = XS + "string";
  // The rows must follow the operations' order in the interface, because the loop below uses the
  // row index both in the message names and as the position in port type and binding. An empty
  // list means a message without parts: Msg of GetTables only comes back, so its request has none.
  const struct {
    const char* operation;
    Parts request;
    Parts response;
  } operations[] = {
      {"GetEmployeeList", {}, {{"return", V + "TEmployees"}, {"Msg", xstring}}},
      {"GetTables", {}, {{"return", V + "TTables"}, {"Msg", xstring}}},
      {"GetConsumo", {{"Mesa", xint}, {"Lugar", xint}}, {{"return", V + "TConsumo"}, {"Msg", xstring}}},
      {"GetTotal", {{"Mesa", xint}, {"Lugar", xint}}, {{"return", xstring}, {"Msg", xstring}}},
      {"AcceptBill",
       {{"Empregado", xint}, {"Mesa", xint}, {"Lugar", xint}, {"TipoPagamento", xint}, {"VD", xint}, {"Nome", xstring},
        {"Contribuinte", xstring}},
       {{"return", xstring}}},
      {"GetLogo", {}, {{"return", xstring}}},
      {"GetBanner", {}, {{"return", xstring}}},
      {"GetCustomerName", {{"Contribuinte", xstring}}, {{"return", xstring}}},
  };
  pugi::xml_node portType = root.child("portType");
  pugi::xml_node binding = root.child("binding");
  EXPECT_STREQ(portType.attribute("name").value(), "IVantelWebService");
  EXPECT_STREQ(binding.attribute("name").value(), "IVantelWebServicebinding");
  EXPECT_EQ(expandedName(binding, binding.attribute("type").value()), T + "IVantelWebService");
  pugi::xml_node soapBinding = binding.first_child();
  EXPECT_EQ(expandedName(soapBinding), SOAPBIND + "binding");
  EXPECT_STREQ(soapBinding.attribute("style").value(), "rpc");
  EXPECT_STREQ(soapBinding.attribute("transport").value(), "http://schemas.xmlsoap.org/soap/http");
  // The loop below indexes into both lists, so a wrong size must end the test here.
  ASSERT_EQ(elements(portType).size(), 8u);
  // The binding has one child more than the port type: the soap:binding element comes before its
  // eight operations.
  ASSERT_EQ(elements(binding).size(), 9u);
  for (std::size_t i = 0; i < 8; ++i) {
    const auto& op = operations[i];
    SCOPED_TRACE(op.operation);
    // The index is part of the message name, so GetConsumo at index 2 has the messages
    // GetConsumo2Request and GetConsumo2Response.
    std::string stem = op.operation + std::to_string(i);
    EXPECT_EQ(partsOf(childNamed(root, WSDL + "message", stem + "Request")), op.request);
    EXPECT_EQ(partsOf(childNamed(root, WSDL + "message", stem + "Response")), op.response);

    pugi::xml_node abstract = elements(portType)[i];
    EXPECT_STREQ(abstract.attribute("name").value(), op.operation);
    // The reference has to resolve to the target namespace, because that is where the document
    // defines its messages.
    EXPECT_EQ(expandedName(abstract, abstract.child("input").attribute("message").value()), T + stem + "Request");
    EXPECT_EQ(expandedName(abstract, abstract.child("output").attribute("message").value()), T + stem + "Response");

    // The offset skips the soap:binding element, so the operation at index 0 is the binding's
    // child 1.
    pugi::xml_node concrete = elements(binding)[i + 1];
    EXPECT_STREQ(concrete.attribute("name").value(), op.operation);
    // pugixml's `child` compares the name as written, prefix included. Here and in the other
    // lookups of this kind, a different prefix in the document would give an empty node even if
    // the namespace were the same.
    pugi::xml_node soapOperation = concrete.child("soap:operation");
    EXPECT_EQ(soapOperation.attribute("soapAction").value(),
              std::string("urn:VantelWebServiceIntf-IVantelWebService#") + op.operation);
    EXPECT_STREQ(soapOperation.attribute("style").value(), "rpc");
    for (const char* direction : {"input", "output"}) {
      pugi::xml_node body = concrete.child(direction).child("soap:body");
      EXPECT_EQ(expandedName(body), SOAPBIND + "body");
      EXPECT_STREQ(body.attribute("use").value(), "encoded");
      EXPECT_EQ(body.attribute("encodingStyle").value(), kEncodingNs);
      EXPECT_STREQ(body.attribute("namespace").value(), "urn:VantelWebServiceIntf-IVantelWebService");
    }
  }

  // The six types, in one schema, in the order they are met.
  std::vector<pugi::xml_node> schemas = elements(root.child("types"));
  ASSERT_EQ(schemas.size(), 1u);
  EXPECT_EQ(expandedName(schemas[0]), XS + "schema");
  EXPECT_STREQ(schemas[0].attribute("targetNamespace").value(), "urn:VantelWebServiceIntf");
  // An array comes directly before its element type, because the operation's result names the
  // array and the record is met through it. For a record `fields` is compared; for an array
  // `arrayOf` is.
  const struct {
    const char* name;
    const char* arrayOf;  // nullptr for a record
    Parts fields;
  } types[] = {
      {"TEmployees", "TEmployee", {}},
      {"TEmployee", nullptr, {{"iID", xint}, {"sName", xstring}, {"sPassword", xstring}}},
      {"TTables", "TTable", {}},
      {"TTable", nullptr, {{"iID", xint}, {"iLugar", xint}, {"sName", xstring}}},
      {"TConsumo", "TProduto", {}},
      {"TProduto", nullptr, {{"sQty", xstring}, {"sName", xstring}, {"sPrice", xstring}}},
  };
  std::vector<pugi::xml_node> complexTypes = elements(schemas[0]);
  ASSERT_EQ(complexTypes.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(types[i].name);
    pugi::xml_node type = complexTypes[i];
    EXPECT_EQ(expandedName(type), XS + "complexType");
    EXPECT_STREQ(type.attribute("name").value(), types[i].name);
    if (types[i].arrayOf == nullptr) {
      Parts fields;
      for (pugi::xml_node e : elements(type.child("xs:sequence"))) {
        EXPECT_EQ(expandedName(e), XS + "element");
        fields.emplace_back(e.attribute("name").value(), expandedName(e, e.attribute("type").value()));
      }
      EXPECT_EQ(fields, types[i].fields);
    } else {
      // An array type is a restriction of the SOAP encoding's Array with an empty sequence. The
      // element type is not given by a child element but by the arrayType attribute.
      pugi::xml_node restriction = type.child("xs:complexContent").child("xs:restriction");
      EXPECT_EQ(expandedName(restriction, restriction.attribute("base").value()), ENC + "Array");
      std::vector<pugi::xml_node> inner = elements(restriction);
      ASSERT_EQ(inner.size(), 2u);
      EXPECT_EQ(expandedName(inner[0]), XS + "sequence");
      EXPECT_TRUE(elements(inner[0]).empty());
      pugi::xml_node attribute = inner[1];
      EXPECT_EQ(expandedName(attribute, attribute.attribute("ref").value()), ENC + "arrayType");
      std::string arrayType = attribute.attribute("n1:arrayType").value();
      // The attribute's own name is resolved too, since arrayType with a WSDL namespace is a
      // different attribute from the arrayType of the SOAP encoding that `ref` names.
      EXPECT_EQ(expandedName(attribute, "n1:arrayType"), WSDL + "arrayType");
      ASSERT_EQ(arrayType.substr(arrayType.size() - 2), "[]");
      // The brackets are not part of the type's name, so the last two characters are cut off
      // before the prefix is resolved: what remains of TEmployee[] is TEmployee with its prefix.
      EXPECT_EQ(expandedName(attribute, arrayType.substr(0, arrayType.size() - 2)), V + types[i].arrayOf);
    }
  }

  pugi::xml_node service = root.child("service");
  EXPECT_STREQ(service.attribute("name").value(), "IVantelWebServiceservice");
  std::vector<pugi::xml_node> ports = elements(service);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_STREQ(ports[0].attribute("name").value(), "IVantelWebServicePort");
  // The port refers to the binding by a qualified name, which must lead back to the binding
  // checked above.
  EXPECT_EQ(expandedName(ports[0], ports[0].attribute("binding").value()), T + "IVantelWebServicebinding");
  EXPECT_EQ(expandedName(ports[0].child("soap:address")), SOAPBIND + "address");
  EXPECT_STREQ(ports[0].child("soap:address").attribute("location").value(),
               "http://h.example:2001/soap/IVantelWebService");
}

TEST(WsdlDocument, OtherPortTypes) {
  const std::string platform = soap::kPlatformTypesNs;
  // Two ways of forming a SOAP action are covered. Where `oneActionForAll` is set, every operation
  // has the action in `soapActionOfFirst`; otherwise the action is the body namespace, "#" and the
  // operation's name.
  const struct {
    const char* portType;
    std::size_t operations;
    bool hasTypes;
    std::string bodyNamespace;
    std::string soapActionOfFirst;  // of the first operation; "" when there is none
    bool oneActionForAll;
  } cases[] = {
      {"IAppServer", 7, false, "urn:Midas-IAppServer", "urn:Midas-IAppServer#AS_ApplyUpdates", false},
      {"IAppServerSOAP", 7, true, platform, platform + "-IAppServerSOAP", true},
      {"IVantelSOAPDataModule", 7, true, "urn:_VantelSOAPDataModule-IVantelSOAPDataModule",
       "urn:_VantelSOAPDataModule-IVantelSOAPDataModule#SAS_ApplyUpdates", false},
      {"IWSDLPublish", 4, true, platform, platform + "-IWSDLPublish", true},
      {"InquireSoap", 0, false, "", "", true},  // registered without an implementation
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portType);
    // New registries for each case keep the types entered by one port type out of the next one's
    // document.
    Published p;
    pugi::xml_document doc;
    pugi::xml_node root = parse(doc, p.document(c.portType));
    // A port type that uses built-in types alone, such as IAppServer, has no types element at all,
    // not an empty one.
    EXPECT_EQ(static_cast<bool>(root.child("types")), c.hasTypes);
    EXPECT_EQ(elements(root.child("portType")).size(), c.operations);
    std::vector<pugi::xml_node> bound = elements(root.child("binding"));
    // The soap:binding element is present even without operations, so InquireSoap has exactly one
    // child here.
    ASSERT_EQ(bound.size(), c.operations + 1);
    for (std::size_t i = 1; i < bound.size(); ++i) {
      std::string action = bound[i].child("soap:operation").attribute("soapAction").value();
      // For AS_ApplyUpdates of IAppServer this gives "urn:Midas-IAppServer#AS_ApplyUpdates", while
      // all four operations of IWSDLPublish share the one action from the table.
      EXPECT_EQ(action, c.oneActionForAll ? c.soapActionOfFirst
                                          : c.bodyNamespace + "#" + bound[i].attribute("name").value());
      EXPECT_EQ(bound[i].child("input").child("soap:body").attribute("namespace").value(), c.bodyNamespace);
    }
    // Without operations there is no element at index 1 to read.
    if (c.operations > 0) {
      EXPECT_EQ(bound[1].child("soap:operation").attribute("soapAction").value(), c.soapActionOfFirst);
    }
    EXPECT_TRUE(elements(root.child("service")).empty()) << "no ports given";
  }
}

TEST(WsdlDocument, DataProviderPartsAndTheArrayOfTexts) {
  Published p;
  pugi::xml_document doc;
  pugi::xml_node root = parse(doc, p.document("IVantelSOAPDataModule"));
  const std::string any = XS + "anyType", xint = XS + "int", xstring = XS + "string";
  const std::string platform = std::string("{") + soap::kPlatformTypesNs + "}";
  // Var arguments travel both ways; the out-argument only back, after "return".
  EXPECT_EQ(partsOf(childNamed(root, WSDL + "message", "SAS_ApplyUpdates0Request")),
            (Parts{{"ProviderName", xstring}, {"Delta", any}, {"MaxErrors", xint}, {"OwnerData", any}}));
  EXPECT_EQ(partsOf(childNamed(root, WSDL + "message", "SAS_ApplyUpdates0Response")),
            (Parts{{"return", any}, {"ErrorCount", xint}, {"OwnerData", any}}));
  EXPECT_EQ(partsOf(childNamed(root, WSDL + "message", "SAS_GetProviderNames3Response")),
            (Parts{{"return", platform + "ArrayOfString"}}));
  // The operation has no result, so there is no "return" part and the response starts with the var
  // arguments.
  EXPECT_EQ(partsOf(childNamed(root, WSDL + "message", "SAS_Execute6Response")),
            (Parts{{"Params", any}, {"OwnerData", any}}));
  pugi::xml_node schema = root.child("types").child("xs:schema");
  EXPECT_EQ(schema.attribute("targetNamespace").value(), std::string(soap::kPlatformTypesNs));
  // In pugixml a missing child gives an empty node, and asking that node for a child is allowed. A
  // break anywhere in this chain therefore ends in an empty attribute value and a failed
  // comparison.
  pugi::xml_node attribute = schema.child("xs:complexType").child("xs:complexContent").child("xs:restriction").child(
      "xs:attribute");
  EXPECT_STREQ(attribute.attribute("n1:arrayType").value(), "xs:string[]");
}

TEST(WsdlDocument, EmptyTargetNamespaceAndUnknownPortType) {
  Published p;
  // The port type is asked for in lower case to show that the lookup ignores case, while the names
  // written into the document keep their registered spelling.
  std::string text = p.document("ivantelwebservice", "");
  pugi::xml_document doc;
  pugi::xml_node root = parse(doc, text);
  EXPECT_STREQ(root.attribute("name").value(), "IVantelWebServiceservice");  // the registered name
  EXPECT_FALSE(root.attribute("targetNamespace"));
  EXPECT_FALSE(root.attribute("xmlns:tns"));
  // With no target namespace there is no prefix to declare, so references between the document's
  // own parts must be written without one.
  EXPECT_EQ(text.find("tns:"), std::string::npos);
  EXPECT_STREQ(root.child("portType").child("operation").child("input").attribute("message").value(),
               "GetEmployeeList0Request");
  EXPECT_TRUE(elements(root.child("service")).empty());
  // An unknown port type gives an empty text, not a document without operations.
  EXPECT_EQ(p.document("Nothing"), "");
}

TEST(WsdlDocument, RegistersTheServiceTypesWhenFirstMet) {
  Published p;
  // Takes a snapshot of the registry in its own order, so the comparisons below notice an added
  // entry, a repeated one and a changed order.
  auto names = [&p] {
    std::vector<std::string> out;
    for (const auto& e : p.types.entries()) out.push_back(e.xmlNamespace + " " + e.xmlName);
    return out;
  };
  const std::vector<std::string> builtIns = names();
  EXPECT_EQ(p.document("IAppServer").empty(), false);
  EXPECT_EQ(names(), builtIns) << "no record or array met";
  // The returned text is not needed here; the call is made for the types it enters.
  p.document("IVantelWebService");
  std::vector<std::string> expected = builtIns;
  for (const char* t : {"TEmployees", "TEmployee", "TTables", "TTable", "TConsumo", "TProduto"}) {
    expected.push_back(std::string("urn:VantelWebServiceIntf ") + t);
  }
  EXPECT_EQ(names(), expected);
  // The second build meets the same types again and must find them in the registry without adding
  // them.
  p.document("IVantelWebService");
  EXPECT_EQ(names(), expected) << "each entered once";
}

TEST(WsdlDocument, SchemaOfATypeSystem) {
  Published p;
  // This has to come before the document is built, since building it registers the types and the
  // namespace would no longer be unknown.
  EXPECT_EQ(schemaDocument(p.types, "urn:VantelWebServiceIntf"), "") << "not registered yet";
  p.document("IVantelWebService");
  // Unlike the name of a port type, a namespace is compared with regard to case.
  EXPECT_EQ(schemaDocument(p.types, "urn:vantelwebserviceintf"), "") << "the namespace must match exactly";
  pugi::xml_document doc;
  pugi::xml_node schema = parse(doc, schemaDocument(p.types, "urn:VantelWebServiceIntf"));
  EXPECT_EQ(expandedName(schema), XS + "schema");
  EXPECT_STREQ(schema.attribute("targetNamespace").value(), "urn:VantelWebServiceIntf");
  std::vector<std::string> defined;
  for (pugi::xml_node t : elements(schema)) defined.push_back(t.attribute("name").value());
  EXPECT_EQ(defined, (std::vector<std::string>{"TEmployees", "TEmployee", "TTables", "TTable", "TConsumo", "TProduto"}));
  // The first field of TTable is iID, so the expected type is an integer.
  pugi::xml_node field = schema.find_child_by_attribute("name", "TTable").child("xs:sequence").child("xs:element");
  EXPECT_EQ(expandedName(field, field.attribute("type").value()), XS + "int");
  pugi::xml_node array = schema.find_child_by_attribute("name", "TConsumo");
  pugi::xml_node attribute = array.child("xs:complexContent").child("xs:restriction").child("xs:attribute");
  std::string arrayType = attribute.attribute("n1:arrayType").value();
  // The text is cut at the first bracket, since only the part before it is a name that can be
  // resolved.
  EXPECT_EQ(expandedName(attribute, arrayType.substr(0, arrayType.find('['))), V + "TProduto");

  pugi::xml_document builtIns;
  pugi::xml_node xsd = parse(builtIns, schemaDocument(p.types, "http://www.w3.org/2001/XMLSchema"));
  // The namespace is known, so the answer is a schema element without children. A namespace with
  // no registered type gives an empty text instead.
  EXPECT_TRUE(elements(xsd).empty()) << "built-in types need no definition";
}

TEST(WsdlDocument, OutsideTextInAnAddressIsEncodedOnce) {
  Published p;
  // The address mixes a valid two-byte UTF-8 character, the markup characters, a control character
  // that XML 1.0 does not allow and a byte that cannot occur in UTF-8.
  const std::string address = "http://h\xC3\xA9<\"&>\x01\xFF:2001/soap/X";
  std::string text = p.document("IAppServer", kTarget, {{"P\xC3\xA9", address}});
  pugi::xml_document doc;
  pugi::xml_node port = parse(doc, text).child("service").child("port");
  EXPECT_STREQ(port.attribute("name").value(), "P\xC3\xA9");
  // The parser decodes references once, so the markup characters come back as they were; had they
  // been escaped twice, "&lt;" would be left in the value. The control character and the stray
  // byte each become U+FFFD, the three bytes EF BF BD, and the valid character is unchanged.
  EXPECT_STREQ(port.child("soap:address").attribute("location").value(),
               "http://h\xC3\xA9<\"&>\xEF\xBF\xBD\xEF\xBF\xBD:2001/soap/X");
}

// All builds start on a type registry that has not met the service's types, so the threads may
// enter them at the same time. Whichever comes first, the texts must be equal.
TEST(WsdlDocument, SimultaneousBuildsAgree) {
  Published p;
  // The vector has its full size before a thread starts, so the references the threads hold stay
  // valid and each thread writes to an element of its own.
  std::vector<std::string> texts(4);
  std::vector<std::thread> threads;
  for (auto& t : texts) threads.emplace_back([&p, &t] { t = p.document("IVantelWebService"); });
  // The texts may be read only after every thread has been joined.
  for (auto& th : threads) th.join();
  // Four empty texts would agree as well, so this rules out that kind of match first.
  ASSERT_FALSE(texts[0].empty());
  for (const auto& t : texts) EXPECT_EQ(t, texts[0]);
}

}  // namespace
}  // namespace vantel::wsdl::test
