/*
 * Keeps a record of whether database calls get an answer, and turns it into log events and
 * snapshots. DatabaseVisit reports its successes and failures here; reachable_ holds the current
 * state, and only the call that flips it logs the change. Flips happen under mutex_, which also
 * guards the kind, server, last failure and start of the outage, while the last success is an
 * atomic written without the lock.
 */
#include "database/database_health.h"

#include <string>

namespace vantel {
namespace {

std::int64_t millisecondsOf(DatabaseHealth::SystemClock::time_point when) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

}  // namespace

std::string_view databaseKindName(std::optional<DatabaseKind> kind) {
  if (!kind) return "unknown";
  return *kind == DatabaseKind::SqlServer ? "sqlserver" : "sqlite";
}

DatabaseHealth& DatabaseHealth::shared() {
  static DatabaseHealth& health = *new DatabaseHealth();  // used by threads that may outlive main
  return health;
}

void DatabaseHealth::answered(DatabaseKind kind, std::string_view server) {
  // Stored before the early return, so the time advances on every success, not just on a change of
  // state.
  lastSuccess_.store(millisecondsOf(SystemClock::now()), std::memory_order_relaxed);
  if (reachable_.load(std::memory_order_acquire)) return;
  std::chrono::duration<double> down;
  {
    std::lock_guard lock(mutex_);
    if (reachable_.load()) return;  // another call told it first
    reachable_ = true;
    down = std::chrono::steady_clock::now() - downSince_;
    kind_ = kind;
    server_ = server;
  }
  diag::logEvent(diag::Level::Info, "database.reachable",
                 {{"kind", databaseKindName(kind)}, {"server", server}, {"down_for", down}});
}

void DatabaseHealth::unreachable(const OdbcTarget& target, std::string_view sqlstate, long native,
                                 std::string_view message, bool timedOut) {
  // The other overload stores and logs its message as given, so the credentials have to come out
  // here.
  unreachable(target.kind, target.server, sqlstate, native, credentialsRemoved(std::string(message), target.credentials),
              timedOut);
}

void DatabaseHealth::unreachable(std::optional<DatabaseKind> kind, std::string_view server, std::string_view sqlstate, long native,
                                 std::string message, bool timedOut) {
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    lastFailure_ = Failure{SystemClock::now(), std::string(sqlstate), native, message};
    kind_ = kind;
    server_ = server;
    // Later failures of the same outage leave downSince_ alone: with failures at 0 s and 3 s and
    // an answer at 10 s, one unreachable event is logged and down_for is 10 s.
    if (reachable_.load()) {
      reachable_ = false;
      downSince_ = std::chrono::steady_clock::now();
      changed = true;
    }
  }
  if (timedOut)
    timeouts_.record(sqlstate, {{"kind", databaseKindName(kind)}, {"server", server}, {"message", message}});
  if (changed)
    diag::logEvent(diag::Level::Warning, "database.unreachable",
                   {{"kind", databaseKindName(kind)}, {"server", server}, {"sqlstate", sqlstate}, {"native", native},
                    {"message", message}});
}

DatabaseHealth::Snapshot DatabaseHealth::snapshot() const {
  Snapshot snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot.kind = kind_;
    snapshot.server = server_;
    snapshot.reachable = reachable_.load();
    snapshot.lastFailure = lastFailure_;
  }
  // Read after the lock is released, so it may be newer than the fields copied above.
  if (std::int64_t ms = lastSuccess_.load(); ms != 0)
    snapshot.lastSuccess = SystemClock::time_point(std::chrono::duration_cast<SystemClock::duration>(std::chrono::milliseconds(ms)));
  return snapshot;
}

}  // namespace vantel
