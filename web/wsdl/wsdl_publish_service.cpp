/*
 * Offers the lists of port types and type systems, the WSDL documents and the schemas as
 * operations of a callable service. A call reaches the service through the operation table: the
 * entry's lambda casts the service object to the class below, passes on the argument, if there is
 * one, and stores the result in the call values. The object keeps no state; each method reads the
 * global registries when called, so later registrations show up in the next answer.
 */
#include "web/wsdl/wsdl_publish_service.h"

#include <algorithm>
#include <memory>

#include "web/soap/invokable_registry.h"
#include "web/soap/standard_interfaces.h"
#include "web/soap/type_registry.h"
#include "web/wsdl/wsdl_document.h"

namespace vantel::wsdl {
namespace {

class WSDLPublishService : public ServiceObject {
 public:
  std::vector<std::string> GetPortTypeList() const {
    std::vector<std::string> names;
    for (const auto& e : soap::InvokableRegistry::global().interfaces()) names.push_back(e.name());
    return names;
  }

  // The document of the port type (case ignored), with no target namespace and no ports; "" when
  // no port type has that name.
  std::string GetWSDLForPortType(const std::string& portType) const {
    return wsdlDocument(soap::InvokableRegistry::global(), soap::TypeRegistry::global(), portType, "", {});
  }

  // The schema of the registered record and array types of exactly that namespace; "" when no
  // registered type has it.
  std::string GetXSDForTypeSystem(const std::string& typeSystem) const {
    return schemaDocument(soap::TypeRegistry::global(), typeSystem);
  }

  // Each namespace once, in the order of its first registered type. These are the strings
  // GetXSDForTypeSystem compares exactly, so they can be passed back to it unchanged.
  std::vector<std::string> GetTypeSystemsList() const {
    std::vector<std::string> namespaces;
    for (const auto& t : soap::TypeRegistry::global().entries()) {
      if (std::find(namespaces.begin(), namespaces.end(), t.xmlNamespace) == namespaces.end()) {
        namespaces.push_back(t.xmlNamespace);
      }
    }
    return namespaces;
  }
};

// Wraps the texts as an array value carrying the same array type that the list operations declare
// as their result. An empty list gives an array without items, not a missing value.
Value textArray(const std::vector<std::string>& texts) {
  auto array = std::make_shared<ArrayValue>();
  array->type = &soap::textArrayType();
  for (const auto& t : texts) array->items.push_back(Value{t});
  return Value{array};
}

// The cast to a reference throws std::bad_cast when the object is of another class, so a wrong
// pairing of object and operation fails at once.
WSDLPublishService& publisher(ServiceObject& o) { return dynamic_cast<WSDLPublishService&>(o); }

InterfaceInfo makeInterface() {
  InterfaceInfo i;
  i.name = "IWSDLPublish";
  i.unitName = "WSDLPublish";
  i.guid = "{7D41C2B8-5E90-4F36-A1D7-9C0B3E8F6A04}";
  i.operations.push_back({"GetPortTypeList", {}, &soap::textArrayType(), [](ServiceObject& o, CallValues& c) {
                            c.result = textArray(publisher(o).GetPortTypeList());
                          }});
  i.operations.push_back({"GetWSDLForPortType", {{"PortType", &textType(), ParamMode::In}}, &textType(),
                          [](ServiceObject& o, CallValues& c) {
                            // PortType is the only parameter in the list above, so its value is
                            // argument 0. A changed parameter list needs the positions here
                            // changed with it.
                            c.result = Value{publisher(o).GetWSDLForPortType(c.arguments.at(0).asText())};
                          }});
  i.operations.push_back({"GetTypeSystemsList", {}, &soap::textArrayType(), [](ServiceObject& o, CallValues& c) {
                            c.result = textArray(publisher(o).GetTypeSystemsList());
                          }});
  i.operations.push_back({"GetXSDForTypeSystem", {{"TypeSystem", &textType(), ParamMode::In}}, &textType(),
                          [](ServiceObject& o, CallValues& c) {
                            c.result = Value{publisher(o).GetXSDForTypeSystem(c.arguments.at(0).asText())};
                          }});
  return i;
}

}  // namespace

const InterfaceInfo& IWSDLPublishInfo() {
  // Built on the first call and kept for the rest of the process, so the returned reference stays
  // valid and concurrent first calls are synchronized by the language.
  static const InterfaceInfo info = makeInterface();
  return info;
}

const ClassInfo& WSDLPublishServiceClass() {
  // Takes the guid from the interface description, which ties the class to it and also builds that
  // description first, whatever the order of static initialization elsewhere.
  static const ClassInfo info{"TWSDLPublish", {IWSDLPublishInfo().guid}, nullptr,
                              [] { return std::make_unique<WSDLPublishService>(); }};
  return info;
}

}  // namespace vantel::wsdl
