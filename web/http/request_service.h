// Serves one received request: builds the web request and response, creates a fresh web module,
// dispatches, turns an escaping handler error into a 500 with the error's text, and returns the
// bytes to write. No socket is involved.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "web/http/received_request.h"
#include "web/http/web_module.h"
#include "web/http/web_response.h"

namespace vantel::http {

// Makes the web module instance that serves one request.
using WebModuleFactory = std::function<std::unique_ptr<WebModule>()>;

ResponseBytes serveRequest(ReceivedRequest received, const WebModuleFactory& makeModule);
ResponseBytes serveRequest(const WebRequest& request, const WebModuleFactory& makeModule);
// The answer given in place of a handler that ran past its route's answerWithin: the route's
// answerLate, with a fresh web module; a 500 when it has none or it fails.
ResponseBytes serveLate(const WebRequest& request, const WebModuleFactory& makeModule);

}  // namespace vantel::http
