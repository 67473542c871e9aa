// How long the database may keep one call of the server waiting before the call gives up, and the
// time-outs of the two kinds of database derived from it.
#pragma once

#include <chrono>

namespace vantel {

// The longest one database call (opening a connection, running a statement) waits on the database:
// a server that cannot be reached or does not answer, a table locked by the point-of-sale. When the
// server stops or restarts it waits 5 s for the calls in progress to end; a call stuck on the
// database gives up within 4 s, inside that wait, so a stuck database can neither hold up a stop
// nor keep the handhelds waiting for as long as it stays stuck. The operation then answers as for
// any other database failure.
inline constexpr std::chrono::seconds kDatabaseCallTimeout{4};

// The longest one operation of the service waits on the database, all its steps together (taking a
// connection, checking or opening one, its statements, its transaction, a second try on a fresh
// connection): a little less than twice the time-out of one step. Each step waits no longer than what is left of it,
// and the operation is answered by then whatever the database does (call_deadline.h).
inline constexpr std::chrono::seconds kCallDeadline = 2 * kDatabaseCallTimeout - std::chrono::seconds(1);
// By then the operation has answered, whatever the driver does: a driver that keeps waiting past
// the deadline (a server that sends its answer a byte at a time defeats every time-out of the
// driver, which each bound one wait) is left to it, and the operation is answered in its place as
// when the database cannot be reached. The half second covers a step's time-out, which the driver
// takes in whole seconds.
inline constexpr std::chrono::milliseconds kCallAnswerBound = kCallDeadline + std::chrono::milliseconds(500);

// SQLite's busy time-out, the longest its driver waits for another connection's lock before it
// reports the database locked. The driver waits it out once while connecting to a locked database
// and up to twice for one statement (preparing it, then running it); an operation kept out so
// tries again while its deadline allows (kCallDeadline), so a lock let go meanwhile is waited out.
inline constexpr std::chrono::milliseconds kSQLiteBusyTimeout = kDatabaseCallTimeout / 4;

}  // namespace vantel
