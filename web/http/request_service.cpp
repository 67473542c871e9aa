// Serves one received request with a fresh web module and returns the bytes to write.
#include "web/http/request_service.h"

#include <exception>
#include <stdexcept>

#include "web/http/response_writer.h"

namespace vantel::http {
namespace {

void answerError(WebResponse& response, std::string message) {
  response.statusCode = 500;
  response.content = std::move(message);
  response.contentIsStream = false;
  response.send();  // changes nothing when the handler had sent the response already
}

// Runs `handle` with a fresh module and returns the bytes of its response.
template <class Handle>
ResponseBytes serveWith(const WebRequest& request, const WebModuleFactory& makeModule, Handle handle) {
  WebResponse response(request.methodKind == MethodKind::Head);
  bool handled = false;
  try {
    std::unique_ptr<WebModule> module = makeModule ? makeModule() : nullptr;
    handled = module && handle(*module, request, response);
    if (handled) response.send();
  } catch (const std::exception& error) {
    answerError(response, error.what());
    handled = true;
  } catch (...) {
    answerError(response, "");
    handled = true;
  }
  // Not handled: the head of the response as prepared, and no body.
  if (!handled && !response.sent()) return ResponseBytes{writeResponseHead(response), {}};
  return response.takeSentBytes();
}

}  // namespace

ResponseBytes serveRequest(ReceivedRequest received, const WebModuleFactory& makeModule) {
  return serveRequest(makeWebRequest(std::move(received)), makeModule);
}

ResponseBytes serveRequest(const WebRequest& request, const WebModuleFactory& makeModule) {
  return serveWith(request, makeModule, [](const WebModule& module, const WebRequest& r, WebResponse& response) {
    return module.dispatch(r, response);
  });
}

ResponseBytes serveLate(const WebRequest& request, const WebModuleFactory& makeModule) {
  return serveWith(request, makeModule, [](const WebModule& module, const WebRequest& r, WebResponse& response) {
    const RouteEntry* route = module.routeFor(r);
    if (route == nullptr || !route->answerLate) throw std::runtime_error("The request took too long to answer");
    return route->answerLate(r, response);
  });
}

}  // namespace vantel::http
