// The web request: the read-only view of one received request that route handlers get.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/http/method.h"
#include "web/http/received_request.h"

namespace vantel::http {

using FieldList = std::vector<std::pair<std::string, std::string>>;

class WebRequest {
 public:
  std::string method;  // upper-cased
  MethodKind methodKind = MethodKind::Any;
  std::string protocolVersion;
  std::string pathInfo;  // the target without its query string, URL-decoded; "*" for the target "*"
  // The Query text, held once: the body, then "&" and the query string when there is one; just the
  // query string when the body is empty. query() is the same text.
  std::string content;
  std::size_t bodyLength = 0;  // the request body is the first bodyLength bytes of content
  std::string contentType;
  std::string host;     // from the Host header up to its first ":", else from an absolute target
  int serverPort = 0;   // from the Host header after its first ":", else the connection's local port
  std::string remoteAddress;
  std::string scriptName;  // always empty
  HeaderList headers;      // every received header; header() finds one

  // The Query text: the same text as content.
  std::string_view query() const { return content; }
  // The request body alone, as received (the content without the query string appended to it).
  std::string_view body() const { return std::string_view(content).substr(0, bodyLength); }
  // The query string of the target, without its "?".
  std::string_view queryString() const;
  // The value of the first received header of that name (case ignored), or "" when none came.
  std::string_view header(std::string_view name) const;
  // The query fields: those of a body sent as an HTML form (Content-Type
  // application/x-www-form-urlencoded), then those of the query string. Any other body, a SOAP
  // envelope say, is no list of fields and gives none. Split on the first call and kept, so a request
  // whose handler never asks costs nothing; a web request belongs to one thread.
  const FieldList& queryFields() const;
  // The value of the first query field of that name (case ignored), or "" when there is none.
  std::string_view queryField(std::string_view name) const;

 private:
  mutable std::optional<FieldList> queryFields_;
};

// The path info of a request target: without its query string, URL-decoded, the path of an
// absolute target; "*" for "*".
std::string pathInfoOf(std::string_view target);

// Builds the web request over a received request.
WebRequest makeWebRequest(ReceivedRequest received);

// The text split at "&" into name and value pairs, each decoded ("+" as a blank, "%" escapes).
FieldList splitQueryFields(std::string_view query);
// True for the Content-Type of an HTML form's body, "application/x-www-form-urlencoded", with or
// without parameters such as "; charset=utf-8" (case ignored).
bool isFormEncoded(std::string_view contentType);

}  // namespace vantel::http
