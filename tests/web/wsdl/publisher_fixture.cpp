#include "tests/web/wsdl/publisher_fixture.h"

#include <regex>

#include "web/vantel_registrations.h"

namespace vantel::wsdl::test {

PublisherFixture::PublisherFixture() {
  registerPublishedInterfaces(interfaces);
  PublisherSettings settings = publisherSettingsFor(folder_ / "VantelWebService");
  publisher_ = std::make_shared<const WSDLHTMLPublish>(interfaces, types, settings);
  handlers_.wsdlPublish = wsdlRouteHandler(publisher_);
  handlers_.serviceListing = serviceListingHandler(publisher_);
}

Answer PublisherFixture::request(const std::string& method, const std::string& target, const std::string& host,
                                 const std::string& body, int serverPort) const {
  http::ReceivedRequest received;
  received.method = method;
  received.target = target;
  received.protocolVersion = "HTTP/1.1";
  if (!host.empty()) received.headers.emplace_back("Host", host);
  if (!body.empty()) received.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  received.body = body;
  received.localPort = static_cast<std::uint16_t>(serverPort);
  http::WebRequest webRequest = http::makeWebRequest(std::move(received));
  http::WebResponse response;
  TVantelWebModule module(handlers_);
  module.dispatch(webRequest, response);
  return Answer{response.statusCode, response.contentType, response.content};
}

std::string visibleText(const std::string& html) {
  std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
  const std::pair<const char*, const char*> references[] = {
      {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [reference, character] : references) {
    text = std::regex_replace(text, std::regex(reference), character);
  }
  return text;
}

}  // namespace vantel::wsdl::test
