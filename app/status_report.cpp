/*
 * Writes the status text from top to bottom into one string stream. The caller supplies only the
 * run state; the rest is asked of shared counters, the data link file and the log while the text
 * is being built. Each source is read by a separate call, so the sections can differ by whatever
 * happens between two reads. Nothing is kept from one report to the next.
 */
#include "app/status_report.h"

#include <sstream>

#include "base/application_folder.h"
#include "database/connection_pool.h"
#include "database/data_link.h"
#include "database/database_health.h"
#include "database/database_visit.h"
#include "diagnostics/call_counters.h"
#include "diagnostics/diagnostic_log.h"
#include "web/http/refusal_log.h"

namespace vantel {

using diag::localTimeText;

std::string statusReport(const ServerFacts& server) {
  std::ostringstream out;
  out << "Vantel Web Service " << VANTEL_VERSION << "\n";
  out << "Estado: " << (server.running ? "em execução" : "parado") << ", porta " << server.port << ", desde "
      << localTimeText(server.since) << "\n";

  // The totals are summed from the same snapshots that the detail lines print, so they agree:
  // operations with 5 and 3 answered calls give 8.
  std::uint64_t answered = 0, faults = 0;
  auto calls = diag::CallCounters::shared().snapshot();
  for (const auto& [operation, counts] : calls) {
    answered += counts.answered;
    faults += counts.faults;
  }
  out << "Chamadas atendidas: " << answered << " (falhas: " << faults << ")\n";
  for (const auto& [operation, counts] : calls)
    out << "  " << operation << ": " << counts.answered << " (falhas: " << counts.faults << ")\n";

  auto refusals = http::refusalLog().totals();
  std::uint64_t refused = 0;
  for (const auto& [reason, count] : refusals) refused += count;
  out << "Pedidos recusados: " << refused << "\n";
  for (const auto& [reason, count] : refusals) out << "  " << reason << ": " << count << "\n";

  DatabaseHealth::Snapshot database = DatabaseHealth::shared().snapshot();
  out << "Base de dados: ";
  // Only a DataLinkError is turned into text here, so a data link that cannot be used costs this
  // one phrase and the report goes on. Any other exception ends the report.
  try {
    DataLinkSummary named = summarizeDataLink(applicationFolder() / kDataLinkFileName);
    out << databaseKindName(named.kind) << " em " << named.server;
  } catch (const DataLinkError& e) {
    out << "a ligação de dados não serve (" << e.what() << ")";
  }
  out << ", " << (database.reachable ? "a responder" : "sem resposta") << "\n";
  out << "  Último sucesso: " << (database.lastSuccess ? localTimeText(*database.lastSuccess) : "nenhum") << "\n";
  if (database.lastFailure) {
    out << "  Última falha: " << localTimeText(database.lastFailure->when) << ": " << database.lastFailure->message;
    if (!database.lastFailure->sqlstate.empty()) out << " (SQLSTATE " << database.lastFailure->sqlstate << ")";
    out << "\n";
  } else {
    out << "  Última falha: nenhuma\n";
  }
  out << "  Ligações em reserva: " << ConnectionPool::shared().counters().idle << "\n";
  out << "  Chamadas na base de dados agora: " << DatabaseVisit::underway() << "\n";
  // This last line has no newline, unlike those before it.
  out << "Registo: " << diag::diagnosticLogLocation();
  return out.str();
}

}  // namespace vantel
