// VantelWebService: the mobile server. Start-up in its order: what the server publishes is
// registered, a second copy for this user ends at once, the main form is made with the surface
// the machine offers (standard output and a control socket without a desktop), the form's start-up
// runs (schema check, port, server, first state), then the operator's commands are served until
// "Sair" (or SIGTERM/SIGINT), and the shutdown stops the server.
#include <signal.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "app/VantelServerForm.h"
#ifdef VANTEL_HAS_DESKTOP
#include "app/desktop_surface.h"
#endif
#include "app/headless_surface.h"
#include "app/http_controlled_server.h"
#include "app/memory_tuning.h"
#include "app/runtime_folder.h"
#include "app/settings_file.h"
#include "database/application_folder.h"
#include "database/schema_check.h"
#include "web/soap/soap_route.h"
#include "web/vantel_registrations.h"
#include "web/vantel_web_module.h"
#include "web/wsdl/wsdl_html_publish.h"

int main() {
  using namespace vantel;
  tuneMemoryAllocator();
  registerPublishedInterfaces();

  // Stop signals are taken by the surface's loop, never by a handler on a random thread: block them
  // before any thread starts so every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::filesystem::path runtime;
  std::unique_ptr<InstanceClaim> identity;
  try {
    runtime = runtimeFolder();
    identity = InstanceClaim::claim(runtime);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  if (!identity) return 0;  // another copy runs for this user: leave it alone, show nothing

  // The tray on a desktop; standard output and the control socket without one.
  std::unique_ptr<ShellSurface> surface;
  try {
#ifdef VANTEL_HAS_DESKTOP
    surface = makeDesktopSurface();
#endif
    if (!surface) surface = std::make_unique<HeadlessSurface>(runtime / kControlSocketName, std::cout);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }

  soap::SoapDispatcher dispatcher(soap::InvokableRegistry::global(), soap::TypeRegistry::global());
  VantelWebHandlers handlers;
  handlers.soapDispatch = soap::soapRouteHandler(dispatcher);
  auto publisher = std::make_shared<const wsdl::WSDLHTMLPublish>(
      soap::InvokableRegistry::global(), soap::TypeRegistry::global(), wsdl::publisherSettingsFor(executablePath()));
  handlers.wsdlPublish = wsdl::wsdlRouteHandler(publisher);
  handlers.serviceListing = wsdl::serviceListingHandler(publisher);

  std::string executableName = executablePath().filename().string();
  TVantelServerForm form(*surface, httpServerMaker(handlers, applicationFolder() / kSettingsFileName),
                         {applicationFolder() / kSettingsFileName, executableName, checkPreconfirmacaoSchema});
  form.FormCreate();
  surface->run(form);
  form.FormDestroy();
  surface->removeTrayIcon();
  if (form.shutdownGaveUp()) {
    // A handler is still stuck (in the database, say): nothing it may still read is destroyed;
    // the process ends here, without running destructors.
    std::cout.flush();
    std::_Exit(0);
  }
  return 0;
}
