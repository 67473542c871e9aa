// Work that runs at the same time: SOAP calls, WSDL documents and listing pages on their own
// threads over one registry pair while the type registry gains entries. Built and run
// under ThreadSanitizer by the test command.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/test_folder.h"
#include "web/http/web_request.h"
#include "web/soap/soap_dispatcher.h"
#include "web/wsdl/publisher_settings.h"
#include "web/wsdl/wsdl_document.h"
#include "web/wsdl/wsdl_html_publish.h"
#include "web/vantel_registrations.h"
#include "tests/support/threads_test.h"

namespace vantel {
namespace {

THREADS_TEST(Concurrency, ParallelCallsWhileTypesAreRegistered) {
  test::ServiceFolder folder;
  folder.db().exec(
      "INSERT INTO consumo(mesa, lugar, idobs, codigo, descricao, qtd, valor) VALUES (1, 1, 0, 1, 'Café', 1, 1.5),"
      "(2, 0, 0, 1, 'Água', 2, 3)");
  soap::InvokableRegistry registry;
  registerPublishedInterfaces(registry);
  soap::TypeRegistry types;
  soap::SoapDispatcher dispatcher(registry, types);

  // Record types met for the first time while calls run.
  std::vector<std::unique_ptr<TypeInfo>> fresh;
  for (int i = 0; i < 200; ++i) {
    fresh.push_back(std::make_unique<TypeInfo>(
        TypeInfo{TypeKind::Record, "TFresh" + std::to_string(i), "FreshUnit", "", {{"iX", &integerType()}}, nullptr}));
  }
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        const char* op = (t + i) % 3 == 0 ? "<GetTables/>" : (t + i) % 3 == 1 ? "<GetConsumo><Mesa>1</Mesa><Lugar>1</Lugar></GetConsumo>"
                                                                               : "<GetTotal><Mesa>2</Mesa><Lugar>0</Lugar></GetTotal>";
        std::string body = std::string("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>") + op +
                           "</s:Body></s:Envelope>";
        auto reply = dispatcher.dispatch("/soap/IVantelWebService", "", body, "text/xml");
        if (reply.status == 200 && reply.body.find("Response") != std::string::npos) ++good;
      }
    });
  }
  threads.emplace_back([&] {
    for (auto& type : fresh) types.lookup(*type);
  });
  // WSDL documents and listing pages built from the same registries meanwhile.
  auto publisher = std::make_shared<const wsdl::WSDLHTMLPublish>(registry, types,
                                                                  wsdl::publisherSettingsFor(folder.path() / "VantelWebService"));
  std::string firstWsdl = wsdl::wsdlDocument(registry, types, "IVantelWebService", "urn:x", {});
  std::atomic<int> sameWsdl{0};
  std::atomic<int> pages{0};
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      auto listing = wsdl::serviceListingHandler(publisher);
      for (int i = 0; i < 10; ++i) {
        if (wsdl::wsdlDocument(registry, types, "IVantelWebService", "urn:x", {}) == firstWsdl) ++sameWsdl;
        http::ReceivedRequest received;
        received.method = "GET";
        received.target = "/?types=1";
        received.protocolVersion = "HTTP/1.1";
        received.headers = {{"Host", "127.0.0.1:2001"}};
        const http::WebRequest request = http::makeWebRequest(std::move(received));
        http::WebResponse response;
        listing(request, response);
        if (response.statusCode == 200 && response.content.find("IVantelWebService") != std::string::npos) ++pages;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 6 * 15);
  EXPECT_EQ(sameWsdl.load(), 2 * 10);
  EXPECT_EQ(pages.load(), 2 * 10);
  // Every fresh type was entered once, whatever ran beside it.
  size_t freshEntries = 0;
  for (const auto& e : types.entries()) freshEntries += e.xmlNamespace == "urn:FreshUnit" ? 1 : 0;
  EXPECT_EQ(freshEntries, fresh.size());
}

}  // namespace
}  // namespace vantel
