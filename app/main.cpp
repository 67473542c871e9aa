// VantelWebService: the mobile server. Start-up in its order: a second copy for this user ends at
// once, the log starts, what the server publishes is put together (program_assembly.h), the main
// form is made with the surface the platform offers (program_shell.h), the form's start-up runs
// (schema check, port, server, first state), then the operator's commands are served until "Sair"
// (or the system's request to end), and the shutdown stops the server.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "app/VantelServerForm.h"
#include "app/program_assembly.h"
#include "app/program_log.h"
#include "app/program_shell.h"
#include "app/settings_file.h"
#include "base/application_folder.h"
#include "base/text_encoding.h"
#include "database/database_visit.h"
#include "database/schema_check.h"

int main() {
  using namespace vantel;
  prepareProcess();

  std::unique_ptr<ProgramShell> shell;
  try {
    shell = claimProgramShell();
  } catch (const std::exception& e) {
    reportStartFailure(e.what());
    return 1;
  }
  if (!shell) return 0;  // another copy runs for this user: leave it alone, show nothing
  ShellSurface* surface = &shell->surface();
  const std::filesystem::path settingsFile = applicationFolder() / kSettingsFileName;
  startProgramLog(platformName(), shell->logDestination(), settingsFile, applicationFolder());

  ServerMaker servers = httpServerMaker(publishedWebHandlers(executablePath()), settingsFile, freedMemoryRelease());
  TVantelServerForm form(*surface, servers,
                         {settingsFile, utf8OfPath(executablePath().filename()), [] { checkPreconfirmacaoSchema(); }});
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
