#include "app/program_assembly.h"

#include <memory>

#include "app/server_texts.h"
#include "app/settings_file.h"
#include "database/call_deadline.h"
#include "database/database_timeouts.h"
#include "web/soap/soap_dispatcher.h"
#include "web/soap/soap_route.h"
#include "web/vantel_registrations.h"
#include "web/wsdl/wsdl_html_publish.h"

namespace vantel {
namespace {

// The shell's server: the HTTP layer's server, made anew at each start with the options read then.
// The port is held here alone; the HTTP server is given it when it starts.
class HttpControlledServer : public ControlledServer {
 public:
  HttpControlledServer(const http::WebModuleFactory& kind, std::filesystem::path settingsFile,
                       std::function<void()> releaseFreedMemory)
      : kind_(kind), settingsFile_(std::move(settingsFile)), releaseFreedMemory_(std::move(releaseFreedMemory)) {}
  void setPort(int port) override { port_ = port; }
  int port() const override { return port_; }
  void start() override {
    if (server_ && server_->isActive()) return;
    http::HttpServerOptions options = serverOptionsFrom(settingsFile_);
    options.releaseFreedMemory = releaseFreedMemory_;
    server_ = std::make_unique<http::HttpServer>(std::move(options));
    server_->setWebModuleKind(kind_);
    server_->start(port_);
  }
  void stop() override {
    if (server_) server_->stop();
  }
  bool isActive() const override { return server_ && server_->isActive(); }

 private:
  http::WebModuleFactory kind_;
  std::filesystem::path settingsFile_;
  std::function<void()> releaseFreedMemory_;
  int port_ = 0;
  std::unique_ptr<http::HttpServer> server_;
};

}  // namespace

VantelWebHandlers publishedWebHandlers(const std::filesystem::path& executable) {
  auto& interfaces = soap::InvokableRegistry::global();
  auto& types = soap::TypeRegistry::global();
  registerPublishedInterfaces(interfaces);

  static const soap::SoapDispatcher dispatcher(interfaces, types);
  VantelWebHandlers handlers;
  handlers.soapDispatch = soap::soapRouteHandler(dispatcher);
  handlers.soapMayBlock = soap::soapRouteMayBlock(dispatcher);
  // A call still waiting on the database past its deadline is answered in its place by the same
  // operation given no time: it answers as it does when the database cannot be reached.
  handlers.soapAnswerWithin = kCallAnswerBound;
  handlers.soapAnswerLate = [dispatch = handlers.soapDispatch](const http::WebRequest& request,
                                                                 http::WebResponse& response) {
    CallDeadline none = CallDeadline::passed();
    return dispatch(request, response);
  };

  auto publisher = std::make_shared<const wsdl::WSDLHTMLPublish>(interfaces, types, wsdl::publisherSettingsFor(executable));
  handlers.wsdlPublish = wsdl::wsdlRouteHandler(publisher);
  handlers.serviceListing = wsdl::serviceListingHandler(publisher);
  return handlers;
}

http::HttpServerOptions serverOptionsFrom(const std::filesystem::path& settingsFile) {
  http::HttpServerOptions options;
  if (auto clients = readClientNetworks(settingsFile)) {
    // A list read in part would serve addresses the operator meant to keep out, or keep out those
    // meant to be served: the server does not start on it.
    http::ClientNetworks read = http::parseClientNetworks(*clients);
    if (!read.rejected.empty()) throw SettingsError(unreadableClientsBalloon(read.rejected));
    options.allowedClients = std::move(read.networks);
  }
  return options;
}

ServerMaker httpServerMaker(VantelWebHandlers handlers, std::filesystem::path settingsFile,
                            std::function<void()> releaseFreedMemory) {
  auto kind = std::make_shared<http::WebModuleFactory>(TVantelWebModule::kind(std::move(handlers)));
  return [kind, settingsFile, releaseFreedMemory] {
    return std::make_unique<HttpControlledServer>(*kind, settingsFile, releaseFreedMemory);
  };
}

}  // namespace vantel
