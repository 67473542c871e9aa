// How the database has been doing, as the calls found it: whether it answers, the last success,
// the last failure with its time and message. Each change between answering and not answering is
// logged once, however many calls meet it: unreachable with the driver's SQLSTATE, native code and
// message (credentials removed); reachable again with how long it was down. Time-outs are logged
// too, a few whole lines and then a summary per interval. Shared by every thread; a success costs
// two atomic operations while nothing changes.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "database/data_link.h"
#include "diagnostics/throttled_events.h"

namespace vantel {

class DatabaseHealth {
 public:
  using SystemClock = std::chrono::system_clock;

  struct Failure {
    SystemClock::time_point when;
    std::string sqlstate;
    long native = 0;
    std::string message;
  };
  struct Snapshot {
    std::optional<DatabaseKind> kind;  // of the last database a call tried
    std::string server;
    bool reachable = true;
    std::optional<SystemClock::time_point> lastSuccess;
    std::optional<Failure> lastFailure;
  };

  static DatabaseHealth& shared();

  // A call reached the database and it answered (a connection made, a statement run).
  void answered(DatabaseKind kind, std::string_view server);
  // A call could not reach the database, or it gave no answer in time (timedOut).
  void unreachable(const OdbcTarget& target, std::string_view sqlstate, long native, std::string_view message,
                   bool timedOut);
  // kind: nothing when the data link names no usable database.
  void unreachable(std::optional<DatabaseKind> kind, std::string_view server, std::string_view sqlstate, long native,
                   std::string message, bool timedOut);

  Snapshot snapshot() const;

 private:
  std::atomic<bool> reachable_ = true;
  std::atomic<std::int64_t> lastSuccess_ = 0;  // system clock, milliseconds; 0 for never
  mutable std::mutex mutex_;
  std::optional<DatabaseKind> kind_;
  std::string server_;
  std::optional<Failure> lastFailure_;
  std::chrono::steady_clock::time_point downSince_;
  diag::ThrottledEvents timeouts_{"database.timeout", diag::Level::Warning, "sqlstate"};
};

std::string_view databaseKindName(std::optional<DatabaseKind> kind);

}  // namespace vantel
