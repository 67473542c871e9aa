// What a driver's diagnostic records say about a failed call: whether the database kept the call
// waiting too long, whether another connection's lock kept it out, whether the connection broke or
// may be unsound, and the database's own message without the bracketed prefixes. Pure functions
// over the record's state, native code and message, except connectionDead, which asks the driver.
#pragma once

#include "database/odbc_api.h"

#include <string>
#include <string_view>

#include "database/data_link.h"

namespace vantel {

// Whether a diagnostic record tells of SQLite's busy time-out run out: another connection held a
// lock on the database.
bool isSQLiteLock(SQLINTEGER native, DatabaseKind kind);

// Whether a diagnostic record says that the database kept the call waiting too long: a login,
// connection or statement time-out, or SQLite's busy time-out run out.
bool isTimeout(std::string_view state, SQLINTEGER native, DatabaseKind kind);

// Whether a diagnostic record tells of a connection that broke: the communication-link states.
bool isConnectionLost(std::string_view state);

// Whether the driver knows the connection to be dead (some drivers report a broken link under a
// general state, with the link's own record missing).
bool connectionDead(SQLHDBC dbc);

// Whether a diagnostic record tells of a failure of the statement alone, after which the connection
// is as sound as before: a warning, a data error, a broken constraint, a syntax or access error, or
// SQLite's own errors of the same kinds. Anything else (a lost connection, a time-out, a cancelled
// call, a failure inside the driver) may have left the connection unusable.
bool leavesConnectionSound(std::string_view state, SQLINTEGER native, DatabaseKind kind);

// Whether a diagnostic record tells that SQL Server chose this call's transaction as a deadlock's
// victim and rolled it back (error 1205, or the serialization-failure state drivers give it): the
// connection is sound, and the work may be run again.
bool isDeadlockVictim(std::string_view state, SQLINTEGER native, DatabaseKind kind);

// Whether a diagnostic record of a rollback tells that no transaction was open any more: the server
// had rolled it back itself (a deadlock, an error that ends the transaction), so there is nothing
// left to undo.
bool isNoTransactionToEnd(std::string_view state);

// The database's message of a diagnostic text, without the driver manager's and drivers'
// bracketed prefixes ("[unixODBC][FreeTDS][SQL Server]").
std::string stripDiagnosticPrefixes(std::string_view message);

}  // namespace vantel
