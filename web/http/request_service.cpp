// Serves one received request with a fresh web module and returns the bytes to write.
#include "web/http/request_service.h"

#include <exception>

#include "web/http/response_writer.h"

namespace vantel::http {
namespace {

void answerError(WebResponse& response, std::string message) {
  response.statusCode = 500;
  response.content = std::move(message);
  response.contentIsStream = false;
  response.send();  // changes nothing when the handler had sent the response already
}

}  // namespace

ResponseBytes serveRequest(ReceivedRequest received, const WebModuleFactory& makeModule) {
  return serveRequest(makeWebRequest(std::move(received)), makeModule);
}

ResponseBytes serveRequest(WebRequest request, const WebModuleFactory& makeModule) {
  WebResponse response(request.methodKind == MethodKind::Head);
  bool handled = false;
  try {
    std::unique_ptr<WebModule> module = makeModule ? makeModule() : nullptr;
    handled = module && module->dispatch(request, response);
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

}  // namespace vantel::http
