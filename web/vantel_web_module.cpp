// `TVantelWebModule`: the route table of this server.
#include "web/vantel_web_module.h"

#include <memory>

namespace vantel {
namespace {

// Replaces an empty handler by one that returns false, so a route never holds an empty function to
// call.
http::WebHandler orDecline(const http::WebHandler& handler) {
  if (handler) return handler;
  return [](const http::WebRequest&, http::WebResponse&) { return false; };
}

}  // namespace

// The default action's lambda captures `this` and so works only for this object; with copying
// deleted, no copied route can call back into another module.
TVantelWebModule::TVantelWebModule(const VantelWebHandlers& handlers) : handlers_(handlers) {
  addAction({.name = "DefaultHandler",
             .pathPattern = "/",
             .methodFilter = http::MethodKind::Any,
             .enabled = true,
             .isDefault = true,
             .handler = [this](const http::WebRequest& request, http::WebResponse& response) {
               return WebModule2DefaultHandlerAction(request, response);
             }});
  // Only the dispatch handler gets a fallback; the blocking test, the time limit and the late
  // answer are passed on as they are, set or not.
  addDispatchComponent({.name = "HTTPSoapDispatcher1",
                        .pathPattern = "soap*",
                        .methodFilter = http::MethodKind::Post,
                        .handler = orDecline(handlers_.soapDispatch),
                        .mayBlock = true,  // the service's operations visit the database
                        .mayBlockFor = handlers_.soapMayBlock,  // all but those that only read files
                        .answerWithin = handlers_.soapAnswerWithin,
                        .answerLate = handlers_.soapAnswerLate});
  // This route does not set mayBlock: the port file is read on the server's I/O threads, so its
  // handler must not wait.
  addDispatchComponent({.name = "WSDLHTMLPublish1",
                        .pathPattern = "wsdl*",
                        .methodFilter = http::MethodKind::Any,
                        .handler = orDecline(handlers_.wsdlPublish)});
}

bool TVantelWebModule::WebModule2DefaultHandlerAction(const http::WebRequest& request,
                                                      http::WebResponse& response) {
  // The listing's own return value is ignored, and without a listing the response stays as it
  // came.
  if (handlers_.serviceListing) handlers_.serviceListing(request, response);
  return true;
}

http::WebModuleFactory TVantelWebModule::kind(VantelWebHandlers handlers) {
  // Copies of the factory share this one set of handlers through the pointer, and it is freed with
  // the last of them.
  auto shared = std::make_shared<const VantelWebHandlers>(std::move(handlers));
  return [shared]() -> std::unique_ptr<http::WebModule> {
    // The module keeps a reference to the handlers; the factory's copy outlives every module it makes.
    return std::make_unique<TVantelWebModule>(*shared);
  };
}

}  // namespace vantel
