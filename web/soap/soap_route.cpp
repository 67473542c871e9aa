#include "web/soap/soap_route.h"

namespace vantel::soap {

http::WebHandler soapRouteHandler(const SoapDispatcher& dispatcher) {
  return [&dispatcher](const http::WebRequest& request, http::WebResponse& response) {
    std::string action(request.header("SOAPAction"));
    if (action.empty()) action = std::string(request.header("HTTP_SOAPACTION"));
    SoapReply reply = dispatcher.dispatch(request.pathInfo, action, request.body(), request.contentType);
    response.statusCode = reply.status;
    response.contentType = reply.contentType;
    response.content = std::move(reply.body);
    return true;
  };
}

}  // namespace vantel::soap
