// The web request: the read-only view of one received request that route handlers get.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/http/method.h"
#include "web/http/received_request.h"

namespace vantel::http {

using FieldList = std::vector<std::pair<std::string, std::string>>;

struct WebRequest {
  std::string method;  // upper-cased
  MethodKind methodKind = MethodKind::Any;
  std::string protocolVersion;
  std::string url;       // the target without its query string, URL-decoded; "*" for the target "*"
  std::string pathInfo;  // the same as url
  std::string query;     // the body, then "&" and the query string when there is one
  std::string content;   // the same text as query
  std::size_t bodyLength = 0;  // the request body is the first bodyLength bytes of content
  std::size_t contentLength = 0;  // bytes of content, not the Content-Length header
  std::string contentType;
  std::string contentEncoding;
  std::string accept;
  std::string from;
  std::string referer;
  std::string userAgent;
  std::string host;     // from the Host header up to its first ":", else from an absolute target
  int serverPort = 0;   // from the Host header after its first ":", else the connection's local port
  std::string remoteAddress;
  std::string scriptName;  // always empty
  HeaderList headers;      // every received header
  FieldList cookieFields;
  FieldList queryFields;

  // The request body alone, as received (the content without the query string appended to it).
  std::string_view body() const { return std::string_view(content).substr(0, bodyLength); }
  // The value of the first received header of that name (case ignored), or "" when none came.
  std::string_view header(std::string_view name) const;
  // The value of the first query field of that name (case ignored), or "" when there is none.
  std::string_view queryField(std::string_view name) const;
  // The value of the first cookie of that name (case ignored), or "" when there is none.
  std::string_view cookieField(std::string_view name) const;
};

// The path info of a request target: without its query string, URL-decoded, the path of an
// absolute target; "*" for "*".
std::string pathInfoOf(std::string_view target);

// Builds the web request over a received request.
WebRequest makeWebRequest(ReceivedRequest received);

// The Query text split at "&" into name and value pairs, each decoded ("+" as a blank, "%" escapes).
FieldList splitQueryFields(std::string_view query);
// The pairs of the received Cookie headers ("a=1; b=2").
FieldList splitCookies(const HeaderList& headers);

}  // namespace vantel::http
