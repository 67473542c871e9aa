// A WSDL publisher over registries of its own (the program's registrations, a type registry that
// has met no service type yet) behind the program's route table, and requests made the way the
// HTTP layer makes them: a received request with its Host header, on a server port.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_folder.h"
#include "web/http/web_request.h"
#include "web/soap/invokable_registry.h"
#include "web/soap/type_registry.h"
#include "web/vantel_web_module.h"
#include "web/wsdl/wsdl_html_publish.h"

namespace vantel::wsdl::test {

struct Answer {
  int status = 0;
  std::string contentType;
  std::string content;
};

class PublisherFixture {
 public:
  PublisherFixture();

  // A request through the route table. `host` is the Host header ("" for none); the connection's
  // local port is `serverPort`.
  Answer request(const std::string& method, const std::string& target, const std::string& host = "h.example:2001",
                 const std::string& body = "", int serverPort = 2001) const;
  Answer get(const std::string& target, const std::string& host = "h.example:2001") const {
    return request("GET", target, host);
  }

  // Where the publisher looks for the port override file.
  std::filesystem::path portOverrideFile() const { return folder_ / "VantelWebService_WSDLADMIN.INI"; }

  soap::InvokableRegistry interfaces;
  soap::TypeRegistry types;

 private:
  vantel::test::TempFolder folder_;
  std::shared_ptr<const WSDLHTMLPublish> publisher_;
  VantelWebHandlers handlers_;
};

// The text a browser shows for a piece of HTML: tags dropped, "&nbsp;" as a blank, the five
// character references decoded.
std::string visibleText(const std::string& html);

// Every piece of the text that stands between `before` and the next `after`, in order.
std::vector<std::string> between(const std::string& text, const std::string& before, const std::string& after);
std::string replaceAll(std::string text, const std::string& from, const std::string& to);

}  // namespace vantel::wsdl::test
