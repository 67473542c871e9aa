// `TVantelWebModule`: the route table of this server. "/" and everything unmatched go to the service
// listing page (`DefaultHandler`), POST on "soap*" to the SOAP dispatcher (`HTTPSoapDispatcher1`),
// any method on "wsdl*" to the WSDL publisher (`WSDLHTMLPublish1`). The handlers themselves are
// plugged in by the SOAP and WSDL rooms through VantelWebHandlers.
#pragma once

#include "web/http/request_service.h"
#include "web/http/web_module.h"

namespace vantel {

// The three handlers behind the routes. A handler that is not set declines its requests; the
// default action then answers with an empty response.
struct VantelWebHandlers {
  http::WebHandler serviceListing{};  // the service listing page of WSDLHTMLPublish1
  http::WebHandler soapDispatch{};    // HTTPSoapDispatcher1
  // Whether a SOAP call may block (its operation visits the database); every one does when absent.
  std::function<bool(const http::WebRequest&)> soapMayBlock{};
  // A SOAP call whose handler runs longer than this is answered by soapAnswerLate in its place
  // (zero: never).
  std::chrono::milliseconds soapAnswerWithin{0};
  http::WebHandler soapAnswerLate{};
  http::WebHandler wsdlPublish{};     // WSDLHTMLPublish1
};

class TVantelWebModule : public http::WebModule {
 public:
  // The handlers must outlive the module.
  explicit TVantelWebModule(const VantelWebHandlers& handlers);
  TVantelWebModule(const TVantelWebModule&) = delete;
  TVantelWebModule& operator=(const TVantelWebModule&) = delete;

  // The module kind for the HTTP server: a fresh module over these handlers for every request.
  static http::WebModuleFactory kind(VantelWebHandlers handlers);

 private:
  // The default action: the service listing page; always reports the request handled.
  bool WebModule2DefaultHandlerAction(const http::WebRequest& request, http::WebResponse& response);

  const VantelWebHandlers& handlers_;
};

}  // namespace vantel
