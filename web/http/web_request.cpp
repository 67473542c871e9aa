// Builds the web request that route handlers read from a received request.
#include "web/http/web_request.h"

#include <charconv>
#include <iterator>

#include "base/ascii_text.h"
#include "web/http/text.h"

namespace vantel::http {
namespace {

// The result is a view into the list, and a missing field looks the same as an empty one.
std::string_view findField(const std::vector<std::pair<std::string, std::string>>& fields,
                           std::string_view name) {
  for (const auto& [key, value] : fields)
    if (equalsIgnoringAsciiCase(key, name)) return value;
  return {};
}

struct TargetParts {
  std::string path;
  std::string host;  // of an absolute target, else empty
};

// The path and the host of a request target whose query string has been taken off.
TargetParts parseTarget(std::string_view target) {
  if (target == "*") return {"*", ""};
  std::size_t hash = target.find('#');
  if (hash != std::string_view::npos) target = target.substr(0, hash);

  TargetParts parts;
  std::size_t scheme = target.find("://");
  bool absolute = scheme != std::string_view::npos && scheme > 0 &&
                  target.find('/') > scheme;  // no "/" before the "://"
  if (absolute) {
    std::string_view rest = target.substr(scheme + 3);
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    parts.host = std::string(authority.substr(0, authority.find(':')));
    target = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  }
  // Decoding comes last, so an escaped "%3F" or "%23" ends up in the path as a character and cuts
  // nothing off.
  parts.path = percentDecode(target);
  return parts;
}

// The whole text must be a number that fits an int: "", "80a" and an overflowing value give the
// fallback.
int parsePort(std::string_view text, int fallback) {
  int port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  return (error == std::errc() && end == text.data() + text.size()) ? port : fallback;
}

}  // namespace

std::string_view WebRequest::header(std::string_view name) const { return findField(headers, name); }
std::string_view WebRequest::queryField(std::string_view name) const {
  return findField(queryFields(), name);
}

// With the body "a=1" and the query string "b=2", content is "a=1&b=2" and bodyLength 3, so the
// text from position 4 is returned, past the joining "&".
std::string_view WebRequest::queryString() const {
  std::string_view text = content;
  if (bodyLength == 0) return text;
  return text.size() > bodyLength ? text.substr(bodyLength + 1) : std::string_view();
}

// Body fields go first, so queryField prefers them when a name occurs in both places. Changes to
// content after the first call are not seen.
const FieldList& WebRequest::queryFields() const {
  if (!queryFields_) {
    FieldList fields = isFormEncoded(contentType) ? splitQueryFields(body()) : FieldList();
    FieldList fromTarget = splitQueryFields(queryString());
    fields.insert(fields.end(), std::make_move_iterator(fromTarget.begin()), std::make_move_iterator(fromTarget.end()));
    queryFields_ = std::move(fields);
  }
  return *queryFields_;
}

std::string pathInfoOf(std::string_view target) {
  return parseTarget(target.substr(0, target.find('?'))).path;
}

// "a=1&&b&c=d=e" gives (a, 1), (b, empty) and (c, "d=e"). Splitting before decoding keeps an
// escaped "%26" or "%3D" inside its name or value.
FieldList splitQueryFields(std::string_view query) {
  FieldList fields;
  while (!query.empty()) {
    std::string_view value = takeItem(query, '&');
    if (value.empty()) continue;
    std::string_view name = takeItem(value, '=');
    fields.emplace_back(formDecode(name), formDecode(value));
  }
  return fields;
}

bool isFormEncoded(std::string_view contentType) {
  return equalsIgnoringAsciiCase(trimBlanks(contentType.substr(0, contentType.find(';'))),
                          "application/x-www-form-urlencoded");
}

WebRequest makeWebRequest(ReceivedRequest received) {
  WebRequest request;
  request.method = std::move(received.method);
  request.methodKind = methodKindOf(request.method);
  request.protocolVersion = std::move(received.protocolVersion);

  // This view and queryString point into received.target, which must therefore stay unmoved until
  // the content is put together.
  std::string_view target = received.target;
  std::size_t question = target.find('?');
  std::string_view queryString = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  TargetParts parts = parseTarget(target.substr(0, question));
  request.pathInfo = std::move(parts.path);

  // The length has to be read before the body is moved away.
  request.bodyLength = received.body.size();
  request.content = std::move(received.body);
  if (request.content.empty())
    request.content = queryString;
  else if (!queryString.empty())
    request.content.append("&").append(queryString);

  request.headers = std::move(received.headers);
  // header() searches request.headers, so the headers must be in place first.
  request.contentType = request.header("Content-Type");

  // header() returns "" for a missing Host as well as an empty one. Only a missing one lets the
  // host of an absolute target stand in.
  bool hostCame = false;
  for (const auto& [name, value] : request.headers) hostCame = hostCame || equalsIgnoringAsciiCase(name, "Host");
  std::string_view hostHeader = request.header("Host");
  std::size_t colon = hostHeader.find(':');
  request.host = hostCame ? std::string(hostHeader.substr(0, colon)) : std::move(parts.host);
  // "example.org:8080" gives port 8080; without a colon, or with an unreadable port, the
  // connection's local port is used.
  request.serverPort = colon == std::string_view::npos
                           ? received.localPort
                           : parsePort(hostHeader.substr(colon + 1), received.localPort);

  request.remoteAddress = std::move(received.remoteAddress);
  return request;
}

}  // namespace vantel::http
