/*
 * Picks from the registry the interfaces that the publisher's pages and documents list.
 */
#include "web/wsdl/published_port_types.h"

#include <optional>

#include "web/wsdl/wsdl_publish_service.h"

namespace vantel::wsdl {

std::vector<soap::InterfaceEntry> publishedPortTypes(const soap::InvokableRegistry& registry) {
  std::vector<soap::InterfaceEntry> published;
  // Held back until the loop ends, and left empty when the publishing service is not registered or
  // has no class.
  std::optional<soap::InterfaceEntry> publishing;
  for (auto& entry : registry.interfaces()) {
    if (entry.implementation == nullptr) continue;
    // Compares descriptor addresses, so another interface of the same name would not match.
    if (entry.info == &IWSDLPublishInfo()) {
      publishing = std::move(entry);
    } else {
      published.push_back(std::move(entry));
    }
  }
  if (publishing) published.push_back(std::move(*publishing));
  return published;
}

}  // namespace vantel::wsdl
