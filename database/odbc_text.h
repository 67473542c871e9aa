// The ODBC calls that carry text (connection strings, statements, diagnostics, names), with that
// text in UTF-8 whatever the platform's driver manager speaks: the character functions where the
// driver manager's narrow functions carry UTF-8, the wide (UTF-16) functions on Windows, whose
// narrow functions would use the machine's code page. One source file per platform.
#pragma once

#include "database/odbc_api.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantel::odbc {

// `wideDriver`: the driver has the wide functions and reads the narrow ones' text in a character
// set of its own (the SQL Server drivers); the connection string then goes through the wide function
// on every platform, so that a password or a name with accents arrives as written.
SQLRETURN driverConnect(SQLHDBC dbc, std::string_view connectionString, bool wideDriver);
SQLRETURN prepare(SQLHSTMT stmt, std::string_view statement);
SQLRETURN execDirect(SQLHSTMT stmt, std::string_view statement);

struct Diagnostic {
  std::string state;  // five characters
  SQLINTEGER native = 0;
  std::string message;
};
// Whether a diagnostic state says that the call waited past its time-out (a statement, a login or
// a connection time-out).
inline bool isTimeoutState(std::string_view state) { return state == "HYT00" || state == "HYT01" || state == "S1T00"; }

// The diagnostic record `record` (from 1) of a handle; false when there is none.
bool diagnostic(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record, Diagnostic& out);

// A result column's name (into `name`) and SQL type.
SQLRETURN describeColumn(SQLHSTMT stmt, SQLUSMALLINT column, std::string& name, SQLSMALLINT& type);

// The names of the drivers registered with the driver manager.
std::vector<std::string> installedDrivers(SQLHENV env);

}  // namespace vantel::odbc
