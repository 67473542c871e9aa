// `WSDLHTMLPublish1`, the WSDL publisher of the web module: the WSDL route "wsdl*" (the WebService
// Listing index, the WSDL documents, the refused administration pages) and, behind the default
// route, the service listing page and the WS-Inspection document. Every answer is built afresh from
// the registries; nothing is cached. Both handlers report every request handled.
#pragma once

#include <memory>

#include "web/http/web_module.h"
#include "web/soap/invokable_registry.h"
#include "web/soap/type_registry.h"
#include "web/wsdl/publisher_settings.h"

namespace vantel::wsdl {

class WSDLHTMLPublish {
 public:
  // The registries must outlive the publisher.
  WSDLHTMLPublish(const soap::InvokableRegistry& interfaces, soap::TypeRegistry& types, PublisherSettings settings)
      : interfaces_(interfaces), types_(types), settings_(std::move(settings)) {}

  // The WSDL route. An error while serving becomes the error page (status 200).
  bool serveWsdlRoute(const http::WebRequest& request, http::WebResponse& response) const;
  // The default route. An error outside the registered types table leaves to the HTTP layer, its
  // text HTML-escaped.
  bool serveServiceListing(const http::WebRequest& request, http::WebResponse& response) const;

  const PublisherSettings& settings() const { return settings_; }

 private:
  void answerWsdlRoute(const http::WebRequest& request, http::WebResponse& response) const;
  std::string webServiceListing(const std::string& listingUrl) const;
  std::string serviceInfoPage(const http::WebRequest& request) const;

  const soap::InvokableRegistry& interfaces_;
  soap::TypeRegistry& types_;
  PublisherSettings settings_;
};

// The web module's handlers over one publisher.
http::WebHandler wsdlRouteHandler(std::shared_ptr<const WSDLHTMLPublish> publisher);
http::WebHandler serviceListingHandler(std::shared_ptr<const WSDLHTMLPublish> publisher);

}  // namespace vantel::wsdl
