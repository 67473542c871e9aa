/*
 * Builds the absolute prefix to which the publisher appends paths such as "/wsdl/" and a port
 * type's name.
 */
#include "web/wsdl/base_url.h"

#include "web/wsdl/publisher_settings.h"

namespace vantel::wsdl {

std::string baseUrl(const http::WebRequest& request, unsigned publishOptions) {
  std::string url = (publishOptions & poPublishLocationAsSecure) ? "https://" : "http://";
  url += request.host;
  if (request.serverPort != 80 && request.host.find(':') == std::string::npos) {
    url += ':';
    url += std::to_string(request.serverPort);
  }
  url += request.scriptName;
  return url;
}

}  // namespace vantel::wsdl
