// What this program publishes, registered in the order the registries keep: the SOAP layer's
// inquiry interface, the publishing service and its class, the waiter service, the remote
// data-provider interfaces, the service object's class with its factory, and its own data-module
// interface.
#pragma once

#include "web/soap/invokable_registry.h"

namespace vantel {

// Fills the registry once; calling it again does nothing.
void registerPublishedInterfaces(soap::InvokableRegistry& registry = soap::InvokableRegistry::global());

const InterfaceInfo& IVantelSOAPDataModuleInfo();

}  // namespace vantel
