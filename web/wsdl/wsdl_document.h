// The WSDL 1.1 document of one port type, built from the registries at every call: its record and
// array types, one request and one response message per operation (parts typed, never elements; in a
// response "return" first, then the out- and var-arguments, the order of the SOAP answers), the port
// type, the rpc/encoded SOAP binding with the registry's SOAP actions, and the service with the given
// ports. Also the schema of one type system for the publishing service.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/soap/invokable_registry.h"
#include "web/soap/type_registry.h"
#include "web/wsdl/port_list.h"

namespace vantel::wsdl {

// The document text (indented, UTF-8, no line break after the last line). With an empty target
// namespace the document has no targetNamespace and no "tns" prefix; its references to its own
// messages and binding are then written without a prefix.
std::string wsdlDocument(const soap::InterfaceEntry& portType, soap::TypeRegistry& types,
                         std::string_view targetNamespace, const std::vector<Port>& ports);

// The same for the port type of that name (case ignored); "" when none is registered.
std::string wsdlDocument(const soap::InvokableRegistry& interfaces, soap::TypeRegistry& types,
                         std::string_view portTypeName, std::string_view targetNamespace,
                         const std::vector<Port>& ports);

// An XML Schema document with the definitions of the registered record and array types of exactly
// that namespace; "" when no registered type has it.
std::string schemaDocument(soap::TypeRegistry& types, const std::string& typeSystem);

}  // namespace vantel::wsdl
