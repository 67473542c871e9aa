// The port types the publisher lists: the registered interfaces that have an implementing class, in
// registration order, with the publishing service `IWSDLPublish` always last.
#pragma once

#include <vector>

#include "web/soap/invokable_registry.h"

namespace vantel::wsdl {

std::vector<soap::InterfaceEntry> publishedPortTypes(const soap::InvokableRegistry& registry);

}  // namespace vantel::wsdl
