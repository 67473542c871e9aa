/*
 * Builds a publisher over the fixture's own registries and sends requests to it through the
 * program's route table. The constructor fills the interface registry and makes the publisher and
 * its handlers once, and each request then runs through a new web module over those same handlers.
 * The free functions take the resulting pages apart as plain text.
 */
#include "tests/web/wsdl/publisher_fixture.h"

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
  std::string text;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    // The test stands between the two bracket checks so that both "<" and ">" are dropped along
    // with the tag.
    if (!inTag) text += c;
    if (c == '>') inTag = false;
  }
  const std::pair<const char*, const char*> references[] = {
      {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  // "&amp;" is decoded last, so "&amp;lt;" ends as "&lt;" and is not decoded a second time into
  // "<".
  for (const auto& [reference, character] : references) text = replaceAll(text, reference, character);
  return text;
}

std::vector<std::string> between(const std::string& text, const std::string& before, const std::string& after) {
  std::vector<std::string> pieces;
  for (auto at = text.find(before); at != std::string::npos; at = text.find(before, at)) {
    // The next search starts at the piece itself, not after its end, so one delimiter can close a
    // piece and open the next: "|a|b|" with "|" on both sides gives "a" and "b".
    at += before.size();
    auto end = text.find(after, at);
    if (end == std::string::npos) break;
    pieces.push_back(text.substr(at, end - at));
  }
  return pieces;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty, because an empty text is found at every position.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace vantel::wsdl::test
