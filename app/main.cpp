// VantelWebService: the mobile server. Registers what it publishes, checks its one table, reads
// its port, starts the HTTP server and reports the state on standard output; SIGTERM or SIGINT
// stops it.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

#include "app/memory_tuning.h"
#include "app/server_texts.h"
#include "app/settings_file.h"
#include "database/application_folder.h"
#include "database/schema_check.h"
#include "web/http/http_server.h"
#include "web/soap/soap_route.h"
#include "web/vantel_registrations.h"
#include "web/vantel_web_module.h"
#include "web/wsdl/wsdl_html_publish.h"

namespace {

using namespace vantel;

void show(const char* kind, const std::string& text) { std::cout << kind << ": " << text << std::endl; }

}  // namespace

int main() {
  tuneMemoryAllocator();
  registerPublishedInterfaces();

  // Signals are taken by sigwait below, not by handlers; every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    checkPreconfirmacaoSchema();
  } catch (const std::exception&) {
    // the database client is missing: the service answers its connection-failure texts
  }
  int port = readPort(applicationFolder() / kSettingsFileName);

  soap::SoapDispatcher dispatcher(soap::InvokableRegistry::global(), soap::TypeRegistry::global());
  VantelWebHandlers handlers;
  handlers.soapDispatch = soap::soapRouteHandler(dispatcher);
  auto publisher = std::make_shared<const wsdl::WSDLHTMLPublish>(
      soap::InvokableRegistry::global(), soap::TypeRegistry::global(), wsdl::publisherSettingsFor(executablePath()));
  handlers.wsdlPublish = wsdl::wsdlRouteHandler(publisher);
  handlers.serviceListing = wsdl::serviceListingHandler(publisher);

  http::HttpServer server;
  server.setWebModuleKind(TVantelWebModule::kind(handlers));
  server.setPort(port);
  std::string portText = std::to_string(port);
  try {
    server.start();
    show("tooltip", runningTooltip(portText));
    show("info", runningBalloon(portText));
  } catch (const std::exception&) {
    show("tooltip", stoppedTooltip());
    show("error", failedStartBalloon(portText));
  }

  int signal = 0;
  sigwait(&stopSignals, &signal);
  if (server.isActive()) {
    try {
      server.stop();
    } catch (const std::exception& e) {
      show("error", e.what());
    }
  }
  return 0;
}
