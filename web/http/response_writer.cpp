// Writes a web response as HTTP/1.1 bytes.
#include "web/http/response_writer.h"

namespace vantel::http {

// The views point to string literals, so a caller may keep them for as long as it likes.
std::string_view reasonPhrase(int statusCode) {
  switch (statusCode) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    // A code outside the table still gives a complete status line: 418 is written as "HTTP/1.1 418
    // Unknown".
    default: return "Unknown";
  }
}

// Takes the length from the content itself, so it has to run before the content is moved out;
// WebResponse::send and refusalResponse both keep to that order.
std::string writeResponseHead(const WebResponse& response) {
  std::string head;
  head.reserve(256);
  head.append("HTTP/1.1 ").append(std::to_string(response.statusCode)).append(" ");
  head.append(reasonPhrase(response.statusCode)).append("\r\n");
  head.append("Connection: close\r\n");
  if (!response.contentType.empty()) head.append("Content-Type: ").append(response.contentType).append("\r\n");
  // An empty stream counts as content and gets "Content-Length: 0". With neither text nor stream
  // there is no length line, and the end of the connection marks the end of the small HTML body.
  if (response.hasContent())
    head.append("Content-Length: ").append(std::to_string(response.content.size())).append("\r\n");
  for (const auto& [name, value] : response.extraHeaders) head.append(name).append(": ").append(value).append("\r\n");
  head.append("Server: ").append(kServerName).append("\r\n");
  // Each cookie needs its own line, because Set-Cookie values cannot be joined with commas as
  // other list headers can.
  for (const auto& cookie : response.cookies) head.append("Set-Cookie: ").append(cookie).append("\r\n");
  head.append("\r\n");
  return head;
}

// For 404 the body is "<HTML><BODY><B>404 Not Found</B></BODY></HTML>" and a line break.
std::string emptyContentBody(int statusCode) {
  std::string body = "<HTML><BODY><B>";
  body.append(std::to_string(statusCode)).append(" ").append(reasonPhrase(statusCode));
  body.append("</B></BODY></HTML>\r\n");
  return body;
}

// Copies the content and leaves the response as it was, whereas WebResponse::send moves it out.
std::string writeResponse(const WebResponse& response, bool headOnly) {
  std::string bytes = writeResponseHead(response);
  if (headOnly) return bytes;
  // The same test decides on the length line in the head, so the two must change together.
  if (response.hasContent())
    bytes.append(response.content);
  else
    bytes.append(emptyContentBody(response.statusCode));
  return bytes;
}

ResponseBytes refusalResponse(int statusCode, std::string_view text,
                              std::vector<std::pair<std::string, std::string>> extraHeaders) {
  WebResponse response;
  response.statusCode = statusCode;
  response.contentType = "text/plain; charset=utf-8";
  // The line break is added before the head is written, so Content-Length counts it: a text of 4
  // bytes is announced as 6.
  response.content.assign(text).append("\r\n");
  response.extraHeaders = std::move(extraHeaders);
  // Braced initialisers run from left to right, so the head has read the content's size before the
  // move empties it.
  return ResponseBytes{writeResponseHead(response), std::move(response.content)};
}

ResponseBytes busyResponse() {
  return refusalResponse(503, "The server is busy: try again in a few seconds.", {{"Retry-After", "5"}});
}

}  // namespace vantel::http
