#include "database/schema_check.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "database/call_deadline.h"
#include "database/database_timeouts.h"
#include "database/database_visit.h"
#include "database/dialect.h"
#include "diagnostics/diagnostic_log.h"

namespace vantel {
namespace {

using Clock = std::chrono::steady_clock;

// A database that could not be checked is tried again after this long.
constexpr auto kRetryCheckAfter = std::chrono::seconds(60);

// The databases this process has checked, and those it could not, with the time of the try.
struct CheckedDatabases {
  std::mutex mutex;
  std::map<std::string, std::optional<Clock::time_point>> tried;  // nullopt: checked
};

CheckedDatabases& checkedDatabases() {
  static CheckedDatabases* databases = new CheckedDatabases;  // used by visits until the process ends
  return *databases;
}

// A visit on this thread is checking its database: the visits it opens are not checked again.
thread_local bool checkingNow = false;
std::string keyOf(const DatabaseVisit& visit) {
  return std::string(visit.kind() == DatabaseKind::SqlServer ? "sqlserver|" : "sqlite|") + visit.server() + "|" +
         visit.catalog();
}

// The database this thread's visits found checked last: most visits go to it, and skip both the
// lock and the key's making.
struct LastChecked {
  DatabaseKind kind = DatabaseKind::SQLite;
  std::string server;
  std::string catalog;
  bool known = false;
  bool is(const DatabaseVisit& visit) const {
    return known && kind == visit.kind() && server == visit.server() && catalog == visit.catalog();
  }
  void remember(const DatabaseVisit& visit) {
    kind = visit.kind();
    server = visit.server();
    catalog = visit.catalog();
    known = true;
  }
};
thread_local LastChecked checkedLast;

const char* kindName(DatabaseKind kind) { return kind == DatabaseKind::SqlServer ? "sqlserver" : "sqlite"; }

void logOutcome(const DatabaseVisit& visit, SchemaCheckOutcome outcome, const std::string& why) {
  const char* done = outcome == SchemaCheckOutcome::TableMade     ? "table preconfirmacao made"
                     : outcome == SchemaCheckOutcome::ColumnAdded ? "column datahora added"
                                                                  : "nothing to do";
  bool checked = outcome != SchemaCheckOutcome::NotChecked;
  diag::Level level = checked ? diag::Level::Info : diag::Level::Warning;
  const char* event = checked ? "database.schema_checked" : "database.schema_not_checked";
  diag::Field result = checked ? diag::Field("done", done) : diag::Field("reason", why);
  if (visit.kind() == DatabaseKind::SqlServer) {
    diag::logEvent(level, event, {{"kind", kindName(visit.kind())}, {"server", visit.server()},
                                  {"catalog", visit.catalog()}, result});
  } else {
    diag::logEvent(level, event, {{"kind", kindName(visit.kind())}, {"server", visit.server()}, result});
  }
}

// Runs the statement; the database's message when it fails.
std::optional<std::string> tryStatement(DatabaseVisit& visit, const std::vector<std::string_view>& statement) {
  try {
    visit.setStatement(statement);
    visit.execute();
    return std::nullopt;
  } catch (const DatabaseUnreachable&) {
    throw;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

// Whether the table is there (and then whether it has its time-stamp column); the database's
// message when it cannot be read.
struct Probe {
  bool table = false;
  bool datahora = false;
  std::string why;
};
Probe probeTable(DatabaseVisit& visit) {
  Probe probe;
  try {
    visit.setStatement(dialectFor(visit.kind()).probeTable);
    visit.openQuery();
    probe.table = true;
    probe.datahora = visit.hasColumn("datahora");
    visit.setStatement({});  // closes the probe
  } catch (const DatabaseUnreachable&) {
    throw;
  } catch (const std::exception& e) {
    probe.why = e.what();
  }
  return probe;
}

}  // namespace

SchemaCheckOutcome checkPreconfirmacaoSchema(DatabaseVisit& visit, std::string& why) {
  const Dialect& sql = dialectFor(visit.kind());
  Probe before = probeTable(visit);
  if (!before.table) {
    // Made when missing (a statement that makes it only when missing, or, where that cannot be
    // written, the plain one); the probe tells whether it is there now.
    if (auto failed = tryStatement(visit, sql.createTableIfMissing); failed) tryStatement(visit, sql.createTable);
    Probe after = probeTable(visit);
    if (!after.table) {
      why = after.why.empty() ? before.why : after.why;
      return SchemaCheckOutcome::NotChecked;
    }
    if (after.datahora) return SchemaCheckOutcome::TableMade;
    before = after;
  }
  if (before.datahora) return SchemaCheckOutcome::NothingToDo;
  try {
    visit.beginTransaction();
    for (const auto& statement : sql.addDatahora) {
      visit.setStatement(statement);
      visit.execute();
    }
    visit.commit();
  } catch (const DatabaseUnreachable&) {
    throw;
  } catch (const std::exception& e) {
    why = e.what();
    try {
      visit.rollback();
    } catch (const std::exception&) {
      // the visit's close discards the work all the same
    }
    return SchemaCheckOutcome::NotChecked;
  }
  return SchemaCheckOutcome::ColumnAdded;
}

void checkSchemaOnFirstVisit(DatabaseVisit& visit) {
  if (checkingNow || checkedLast.is(visit)) return;
  std::string key = keyOf(visit);
  CheckedDatabases& databases = checkedDatabases();
  {
    std::lock_guard lock(databases.mutex);
    auto it = databases.tried.find(key);
    if (it != databases.tried.end()) {
      if (!it->second) {
        checkedLast.remember(visit);
        return;
      }
      if (Clock::now() - *it->second < kRetryCheckAfter) return;
    }
  }
  // Checks that run at once check the same database twice at worst: every step is safe to repeat.
  checkingNow = true;
  std::string why;
  SchemaCheckOutcome outcome;
  try {
    outcome = checkPreconfirmacaoSchema(visit, why);
  } catch (const DatabaseUnreachable&) {
    checkingNow = false;
    throw;  // the visit's own work meets the same; the next visit that reaches the database checks it
  }
  checkingNow = false;
  logOutcome(visit, outcome, why);
  std::lock_guard lock(databases.mutex);
  if (outcome == SchemaCheckOutcome::NotChecked) {
    databases.tried[key] = Clock::now();
  } else {
    databases.tried[key] = std::nullopt;
    checkedLast.remember(visit);
  }
}

void checkPreconfirmacaoSchema() {
  CallDeadline deadline(CallDeadline::Clock::now() + kCallDeadline);
  DatabaseVisit visit;
  bool reached = false;
  try {
    reached = visit.open();  // checks the database
  } catch (const DatabaseUnreachable&) {
  }
  if (!reached) {
    diag::logEvent(diag::Level::Warning, "database.schema_not_checked",
                   {{"reason", "the database did not answer; it is checked when it first answers"}});
    return;
  }
  visit.close();
}

}  // namespace vantel
