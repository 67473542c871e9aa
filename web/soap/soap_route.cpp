#include "web/soap/soap_route.h"

namespace vantel::soap {

namespace {

std::string soapActionOf(const http::WebRequest& request) {
  std::string action(request.header("SOAPAction"));
  if (action.empty()) action = std::string(request.header("HTTP_SOAPACTION"));
  return action;
}

}  // namespace

std::function<bool(const http::WebRequest&)> soapRouteMayBlock(const SoapDispatcher& dispatcher) {
  return [&dispatcher](const http::WebRequest& request) {
    return dispatcher.mayBlock(request.pathInfo, soapActionOf(request), request.body());
  };
}

http::WebHandler soapRouteHandler(const SoapDispatcher& dispatcher) {
  return [&dispatcher](const http::WebRequest& request, http::WebResponse& response) {
    std::string action = soapActionOf(request);
    SoapReply reply = dispatcher.dispatch(request.pathInfo, action, request.body(), request.contentType);
    response.statusCode = reply.status;
    response.contentType = reply.contentType;
    response.content = std::move(reply.body);
    return true;
  };
}

}  // namespace vantel::soap
