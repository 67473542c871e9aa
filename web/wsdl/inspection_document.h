// The WS-Inspection 1.0 document of the published port types: per port type a `service` with its
// documentation as `abstract`, its `name`, and a `description` pointing at its WSDL document. Every
// line ends with CR LF, the last one too.
#pragma once

#include <string>
#include <vector>

#include "web/soap/invokable_registry.h"

namespace vantel::wsdl {

std::string inspectionDocument(const std::vector<soap::InterfaceEntry>& portTypes, const std::string& baseUrl);

}  // namespace vantel::wsdl
