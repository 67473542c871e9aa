// The WSDL route of the publisher: the request forms of "wsdl*", in order, and the WebService
// Listing index.
#include <string_view>

#include "base/ascii_text.h"
#include "web/http/text.h"
#include "web/soap/soap_dispatcher.h"
#include "web/wsdl/base_url.h"
#include "web/wsdl/html_text.h"
#include "web/wsdl/page_parts.h"
#include "web/wsdl/port_list.h"
#include "web/wsdl/published_port_types.h"
#include "web/wsdl/wsdl_document.h"
#include "web/wsdl/wsdl_html_publish.h"

namespace vantel::wsdl {
namespace {

// The path without one trailing "/", its last segment and the segment before it.
struct PathSegments {
  std::string_view path;
  std::string_view last;
  std::string_view parent;
};

PathSegments splitPath(std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  PathSegments s{path, path, {}};
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return s;
  s.last = path.substr(slash + 1);
  std::string_view before = path.substr(0, slash);
  auto previous = before.rfind('/');
  s.parent = previous == std::string_view::npos ? before : before.substr(previous + 1);
  return s;
}

}  // namespace

bool WSDLHTMLPublish::serveWsdlRoute(const http::WebRequest& request, http::WebResponse& response) const {
  try {
    answerWsdlRoute(request, response);
  } catch (const std::exception& error) {
    response.contentType = "text/html";
    response.content = errorPage(error);
  } catch (...) {
    response.contentType = "text/html";
    response.content = unknownErrorPage();
  }
  return true;
}

void WSDLHTMLPublish::answerWsdlRoute(const http::WebRequest& request, http::WebResponse& response) const {
  const std::string base = baseUrl(request, settings_.PublishOptions);
  const PathSegments segments = splitPath(request.pathInfo);
  if (segments.last == "wsdl") {
    response.contentType = "text/html";
    response.content = webServiceListing(base + std::string(segments.path));
  } else if (segments.last == "admin" || segments.parent == "admin") {
    static_assert(!kAdminEnabled, "the administration pages are refused, there are none to serve");
    response.statusCode = 403;
    response.contentType = "text/html";
    response.content = forbiddenPage();
  } else if (equalsIgnoringAsciiCase(segments.parent, "wsdl")) {
    // Like the route that led here, a document request ignores the case of "wsdl"; the name is
    // looked up ignoring case too, so "/WSDL/IVANTELWEBSERVICE" answers the document of the
    // registered port type, under its registered name.
    std::string requested(segments.last);
    std::vector<Port> ports = portList(requested, base, settings_.portOverrideFile);
    std::string document = wsdlDocument(interfaces_, types_, requested, settings_.targetNamespace(), ports);
    if (document.empty()) {
      response.contentType = "text/html";
      response.content = interfaceNotFoundPage(requested);
    } else {
      response.contentType = soap::kXmlContentType;
      response.content = std::move(document) + kCrLf;
    }
  } else {
    response.contentType.clear();
    response.content.clear();
  }
}

// The WebService Listing index: one row per published port type, linked to its WSDL document.
std::string WSDLHTMLPublish::webServiceListing(const std::string& listingUrl) const {
  const std::string app = html(settings_.applicationName);
  std::string page = "<html><head><title>" + app + "</title></head>" + pageStyle() + kCrLf;
  page += "<body>" + banner(settings_.applicationName, "WebService Listing") + kCrLf;
  page += std::string("<center><br>") + kCrLf;
  page += std::string("<table border=\"1\" cellspacing=\"1\" cellpadding=\"2\">") + kCrLf;
  page +=
      "<tr><td class=\"TblHdr\">Port Type</td><td class=\"TblHdr\">Namespace URI</td>"
      "<td class=\"TblHdr\">Documentation</td><td class=\"TblHdr\">WSDL</td></tr>";
  page += kCrLf;
  for (const auto& portType : publishedPortTypes(interfaces_)) {
    const std::string name = html(portType.name());
    page += "<tr><td class=\"TblRow\">" + name + "</td><td class=\"TblRow\">" + html(portType.xmlNamespace) +
            "</td><td class=\"TblRow\">";
    page += portType.documentation.empty() ? "&nbsp;" : html(portType.documentation);
    page += "</td><td class=\"TblRow\"><a href=\"" + html(listingUrl) + "/" + name + "\">" + name + "</a></td></tr>";
    page += kCrLf;
  }
  for (const char* line : {"</table>", "</center>", "</body></html>"}) page += std::string(line) + kCrLf;
  return page;
}

http::WebHandler wsdlRouteHandler(std::shared_ptr<const WSDLHTMLPublish> publisher) {
  return [publisher](const http::WebRequest& request, http::WebResponse& response) {
    return publisher->serveWsdlRoute(request, response);
  };
}

}  // namespace vantel::wsdl
