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

// SQLite's busy time-out, the longest its driver waits for another connection's lock before it
// reports the database locked. The driver waits it out once while connecting to a locked database
// and up to twice for one statement (preparing it, then running it): a quarter of the call
// time-out keeps a visit of one statement to a locked database within three quarters of it.
inline constexpr std::chrono::milliseconds kSQLiteBusyTimeout = kDatabaseCallTimeout / 4;

}  // namespace vantel
