// VantelWebService: the mobile server. Start-up in its order: what the server publishes is
// registered, a second copy for this user ends at once, the main form is made with the surface
// the platform offers (program_shell.h), the form's start-up runs (schema check, port, server,
// first state), then the operator's commands are served until "Sair" (or the system's request to
// end), and the shutdown stops the server.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "app/VantelServerForm.h"
#include "app/http_controlled_server.h"
#include "app/program_log.h"
#include "app/program_shell.h"
#include "app/settings_file.h"
#include "database/application_folder.h"
#include "database/call_deadline.h"
#include "database/database_timeouts.h"
#include "database/database_visit.h"
#include "database/schema_check.h"
#include "database/text_encoding.h"
#include "web/soap/soap_route.h"
#include "web/vantel_registrations.h"
#include "web/vantel_web_module.h"
#include "web/wsdl/wsdl_html_publish.h"

int main() {
  using namespace vantel;
  prepareProcess();
  registerPublishedInterfaces();

  std::unique_ptr<ProgramShell> shell;
  try {
    shell = claimProgramShell();
  } catch (const std::exception& e) {
    reportStartFailure(e.what());
    return 1;
  }
  if (!shell) return 0;  // another copy runs for this user: leave it alone, show nothing
  ShellSurface* surface = &shell->surface();
  startProgramLog(platformName(), shell->logDestination(), applicationFolder() / kSettingsFileName, applicationFolder());

  soap::SoapDispatcher dispatcher(soap::InvokableRegistry::global(), soap::TypeRegistry::global());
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
  auto publisher = std::make_shared<const wsdl::WSDLHTMLPublish>(
      soap::InvokableRegistry::global(), soap::TypeRegistry::global(), wsdl::publisherSettingsFor(executablePath()));
  handlers.wsdlPublish = wsdl::wsdlRouteHandler(publisher);
  handlers.serviceListing = wsdl::serviceListingHandler(publisher);

  std::string executableName = utf8OfPath(executablePath().filename());
  TVantelServerForm form(*surface, httpServerMaker(handlers, applicationFolder() / kSettingsFileName, freedMemoryRelease()),
                         {applicationFolder() / kSettingsFileName, executableName, checkPreconfirmacaoSchema});
  auto shutdown = [&form, surface] {
    form.FormDestroy();
    surface->removeTrayIcon();
  };
  // A handler still stuck (in the database, say), or one answered without it at its deadline, or
  // the start-up check still waiting on the database: nothing it may still read is destroyed, and
  // the process ends without running destructors.
  auto stuck = [&form] { return form.shutdownGaveUp() || DatabaseVisit::underway() > 0; };
  shell->atSessionEnd([shutdown, stuck] {
    shutdown();
    if (stuck()) {
      logProgramExit(true);
      std::_Exit(0);
    }
  });
  form.FormCreate();
  surface->run(form);
  shutdown();
  if (stuck()) {
    logProgramExit(true);
    std::cout.flush();
    std::_Exit(0);
  }
  logProgramExit(false);
  return 0;
}
