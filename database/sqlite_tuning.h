// The embedded database's library, configured for this process before its first connection. The
// SQLite ODBC driver runs the library inside this process; each of its connections is used by one
// visit, on one thread, at a time, so the library needs no lock of its own around a connection, and
// it keeps no count of its memory. Each platform has a source file of its own (the library is the
// system's on Linux; elsewhere the driver may carry its own copy).
#pragma once

namespace vantel {

// Applies the configuration once, before anything in the process has opened a database. When the
// library is already in use (or cannot take it) the library's defaults stay, which are safe: this
// only saves work.
void tuneSQLiteForThisProcess();

}  // namespace vantel
