// The publishing service `IWSDLPublish` over SOAP: the WSDL document of a port type and the schema of
// a type system, as texts in the answers.
#include <gtest/gtest.h>

#include "tests/web/wsdl/xml_reading.h"
#include "web/soap/soap_dispatcher.h"
#include "web/vantel_registrations.h"

namespace vantel::wsdl::test {
namespace {

// The text of the `return` element of a call on "/soap/IWSDLPublish".
std::string callReturn(const std::string& operationXml) {
  registerPublishedInterfaces();
  soap::SoapDispatcher dispatcher(soap::InvokableRegistry::global(), soap::TypeRegistry::global());
  std::string body = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" + operationXml +
                     "</soap:Body></soap:Envelope>";
  soap::SoapReply reply = dispatcher.dispatch("/soap/IWSDLPublish", "", body, "text/xml");
  EXPECT_EQ(reply.status, 200);
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(reply.body.c_str()));
  pugi::xml_node result = doc.find_node([](pugi::xml_node n) { return std::string(n.name()) == "return"; });
  EXPECT_TRUE(result) << reply.body;
  return result.child_value();
}

TEST(PublishService, DocumentsOfPortTypesAndTypeSystems) {
  std::string wsdl = callReturn("<GetWSDLForPortType><PortType>ivantelwebservice</PortType></GetWSDLForPortType>");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(wsdl.c_str())) << wsdl;
  pugi::xml_node root = doc.document_element();
  EXPECT_EQ(expandedName(root), "{http://schemas.xmlsoap.org/wsdl/}definitions");
  EXPECT_STREQ(root.attribute("name").value(), "IVantelWebServiceservice");
  EXPECT_FALSE(root.attribute("targetNamespace"));
  EXPECT_EQ(elements(root.child("service")).size(), 0u);
  EXPECT_EQ(elements(root.child("portType")).size(), 8u);

  EXPECT_EQ(callReturn("<GetWSDLForPortType><PortType>Nothing</PortType></GetWSDLForPortType>"), "");

  // The waiter service's types are registered now; their schema holds their definitions.
  std::string xsd = callReturn("<GetXSDForTypeSystem><TypeSystem>urn:VantelWebServiceIntf</TypeSystem></GetXSDForTypeSystem>");
  pugi::xml_document schema;
  ASSERT_TRUE(schema.load_string(xsd.c_str())) << xsd;
  EXPECT_EQ(expandedName(schema.document_element()), "{http://www.w3.org/2001/XMLSchema}schema");
  std::vector<std::string> names;
  for (pugi::xml_node t : elements(schema.document_element())) names.push_back(t.attribute("name").value());
  EXPECT_EQ(names, (std::vector<std::string>{"TEmployees", "TEmployee", "TTables", "TTable", "TConsumo", "TProduto"}));

  EXPECT_EQ(callReturn("<GetXSDForTypeSystem><TypeSystem>urn:nothing</TypeSystem></GetXSDForTypeSystem>"), "");
}

}  // namespace
}  // namespace vantel::wsdl::test
