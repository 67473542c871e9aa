// The publishing service `IWSDLPublish`: lists the published port types and type systems over
// SOAP. Its class is made per call without a factory and reads the process's registries.
#pragma once

#include "service/contract.h"

namespace vantel::wsdl {

const InterfaceInfo& IWSDLPublishInfo();
const ClassInfo& WSDLPublishServiceClass();

inline constexpr const char* kPublishDocumentation = "Lists all the PortTypes published by this Service";

}  // namespace vantel::wsdl
