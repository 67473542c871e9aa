// The base URL of the publisher's links and addresses: the scheme, the request's Host field, ":" and
// the server port unless it is 80 (or the Host field holds a ":" itself), then the script name
// (always empty). No trailing "/". The Host field is outside text: escape it wherever it goes.
#pragma once

#include <string>

#include "web/http/web_request.h"

namespace vantel::wsdl {

std::string baseUrl(const http::WebRequest& request, unsigned publishOptions);

}  // namespace vantel::wsdl
