// The SOAP route's handler: hands a POST to the dispatcher with its path, its SOAPAction header and
// its body (the envelope alone, without the query string that the web request's content carries).
#pragma once

#include <functional>

#include "web/http/web_module.h"
#include "web/soap/soap_dispatcher.h"

namespace vantel::soap {

// The dispatcher must outlive the handler.
http::WebHandler soapRouteHandler(const SoapDispatcher& dispatcher);
// Whether the route's handler may block on a request: the operation it selects says so.
std::function<bool(const http::WebRequest&)> soapRouteMayBlock(const SoapDispatcher& dispatcher);

}  // namespace vantel::soap
