/*
 * Connects the web server to the SOAP dispatcher. Both functions return closures that hold the
 * dispatcher by reference and read the action through the same helper, so the blocking check and
 * the call itself see the same path, action and body. The handler counts each reply, logs it if it
 * is a fault, and then copies it into the web response.
 */
#include "web/soap/soap_route.h"

#include "diagnostics/call_counters.h"
#include "diagnostics/throttled_events.h"

namespace vantel::soap {

namespace {

std::string soapActionOf(const http::WebRequest& request) {
  // The second name is tried only when the first yields an empty value.
  std::string action(request.header("SOAPAction"));
  if (action.empty()) action = std::string(request.header("HTTP_SOAPACTION"));
  return action;
}

// Faults answered, into the log: a few whole lines per operation and interval, then a summary.
diag::ThrottledEvents& faultLog() {
  // Never deleted, so requests still running at program exit can log.
  static diag::ThrottledEvents& log = *new diag::ThrottledEvents("soap.fault", diag::Level::Warning, "operation");
  return log;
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
    // A view into the reply, which must stay alive until the logging is done.
    std::string_view operation = reply.operation.empty() ? std::string_view("none") : std::string_view(reply.operation);
    diag::CallCounters::shared().count(operation, reply.fault.has_value());
    if (reply.fault)
      faultLog().record(operation, {{"client", request.remoteAddress}, {"fault", *reply.fault}});
    response.statusCode = reply.status;
    response.contentType = reply.contentType;
    response.content = std::move(reply.body);
    return true;
  };
}

}  // namespace vantel::soap
