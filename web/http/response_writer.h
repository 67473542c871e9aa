// Writes a web response as HTTP/1.1 bytes: the status line with the standard reason phrase, the
// headers in a fixed order ("Connection: close" first, no Date), the cookies, then the content or,
// for a response without content, a small HTML body naming the status.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/http/web_response.h"

namespace vantel::http {

// The product token written in the Server header.
inline constexpr std::string_view kServerName = "VantelHTTP/1.0";

// The standard reason phrase of a status code ("OK", "Not Found" ...).
std::string_view reasonPhrase(int statusCode);

// The status line, the header lines, the Set-Cookie lines and the empty line.
std::string writeResponseHead(const WebResponse& response);
// The body that goes out for a response without content.
std::string emptyContentBody(int statusCode);
// The head and, unless headOnly, the body of the response.
std::string writeResponse(const WebResponse& response, bool headOnly);

// A refusal the server answers itself: the status, a short plain-text body and any extra headers.
ResponseBytes refusalResponse(int statusCode, std::string_view text,
                              std::vector<std::pair<std::string, std::string>> extraHeaders = {});
// For a request that no worker took in time (or could take): 503, to be tried again after a few seconds.
ResponseBytes busyResponse();

}  // namespace vantel::http
