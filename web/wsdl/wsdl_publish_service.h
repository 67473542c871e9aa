// The publishing service `IWSDLPublish`: lists the port types and type systems over SOAP and gives
// the WSDL document of a port type and the schema of a type system. Its class is made per call
// without a factory and reads the process's registries.
#pragma once

#include "contract/contract.h"

namespace vantel::wsdl {

const InterfaceInfo& IWSDLPublishInfo();
const ClassInfo& WSDLPublishServiceClass();

inline constexpr const char* kPublishDocumentation = "Lists all the PortTypes published by this Service";

}  // namespace vantel::wsdl
