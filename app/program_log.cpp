/*
 * Opens the diagnostic log for a run and closes it again, writing the events that frame it.
 * Problems met before or while the log starts are held in local variables and reported through it
 * after program.start, so that event leads. startProgramLog therefore has to come first and
 * logProgramExit last.
 */
#include "app/program_log.h"

#include <string>

#include "app/settings_file.h"
#include "base/text_encoding.h"
#include "database/data_link.h"
#include "database/database_health.h"

namespace vantel {
void startProgramLog(std::string_view platform, const diag::LogDestination& destination,
                     const std::filesystem::path& settingsFile, const std::filesystem::path& applicationFolder) {
  std::optional<std::string> levelText = readLogLevel(settingsFile);
  // Empty only when the file names a level that levelNamed does not know, so levelText holds a
  // value wherever level is empty below.
  std::optional<diag::Level> level = levelText ? diag::levelNamed(*levelText) : diag::Level::Info;
  std::string fileProblem;
  try {
    diag::startDiagnosticLog(level.value_or(diag::Level::Info), destination);
  } catch (const std::exception& e) {
    fileProblem = e.what();  // the log goes on where else it can
  }
  diag::logEvent(diag::Level::Info, "program.start",
                 {{"version", VANTEL_VERSION}, {"platform", platform}, {"log_level", diag::levelName(level.value_or(diag::Level::Info))},
                  {"log", diag::diagnosticLogLocation()}});
  if (!fileProblem.empty())
    diag::logEvent(diag::Level::Error, "log.file_unusable",
                   {{"file", utf8OfPath(destination.file)}, {"reason", fileProblem}});
  if (!level)
    diag::logEvent(diag::Level::Error, "settings.unreadable",
                   {{"key", kLogLevelKey}, {"line", std::string(kLogLevelKey) + "=" + *levelText},
                    {"taken", "info"}});
  // A DataLinkError ends as a log line, so an unusable data link does not stop the start.
  try {
    DataLinkSummary database = summarizeDataLink(applicationFolder / kDataLinkFileName);
    diag::logEvent(diag::Level::Info, "database.target",
                   {{"kind", databaseKindName(database.kind)}, {"server", database.server}});
  } catch (const DataLinkError& e) {
    diag::logEvent(diag::Level::Error, "database.data_link_unusable", {{"reason", e.what()}});
  }
}

void logProgramExit(bool handlersStillRunning) {
  // Logged before the stop, while the log still takes events.
  diag::logEvent(diag::Level::Info, "program.exit", {{"handlers_left_running", handlersStillRunning}});
  diag::stopDiagnosticLog();
}

}  // namespace vantel
