#include "database/schema_check.h"

#include "database/call_deadline.h"
#include "database/database_timeouts.h"
#include "database/database_visit.h"
#include "database/dialect.h"

namespace vantel {

void checkPreconfirmacaoSchema() {
  CallDeadline deadline(CallDeadline::Clock::now() + kCallDeadline);
  DatabaseVisit visit;
  if (!visit.open()) return;
  const Dialect& sql = dialectFor(visit.kind());

  try {
    visit.setStatement(sql.createTableIfMissing);
    visit.execute();
  } catch (const std::exception&) {
    try {
      visit.setStatement(sql.createTable);
      visit.execute();
    } catch (const std::exception&) {
      // the table exists, or cannot be made: either way the probe below decides
    }
  }

  try {
    visit.setStatement(sql.probeTable);
    visit.openQuery();
    bool hasDatahora = visit.hasColumn("datahora");
    visit.setStatement({});  // closes the probe
    if (!hasDatahora) {
      try {
        visit.beginTransaction();
        for (const auto& statement : sql.addDatahora) {
          visit.setStatement(statement);
          visit.execute();
        }
        visit.commit();
      } catch (const std::exception&) {
        visit.rollback();
      }
    }
  } catch (const std::exception&) {
    // no table to probe: nothing more to do
  }
  visit.close();
}

}  // namespace vantel
