// The classification of diagnostic records and the cleaning of their messages (odbc_diagnostics.h).
#include "database/odbc_diagnostics.h"

#include <cctype>

#include "database/odbc_text.h"

namespace vantel {
namespace {

constexpr SQLINTEGER kSQLiteBusy = 5;  // SQLite's result code for a database locked by another connection

}  // namespace

// SQLite's extended result codes keep the primary code in their low byte, so 517 (0x205) counts as
// busy just as 5 does.
bool isSQLiteLock(SQLINTEGER native, DatabaseKind kind) { return kind == DatabaseKind::SQLite && (native & 0xFF) == kSQLiteBusy; }

bool isTimeout(std::string_view state, SQLINTEGER native, DatabaseKind kind) {
  return odbc::isTimeoutState(state) || isSQLiteLock(native, kind);
}

bool isConnectionLost(std::string_view state) { return state.substr(0, 2) == "08"; }

bool isDeadlockVictim(std::string_view state, SQLINTEGER native, DatabaseKind kind) {
  return kind == DatabaseKind::SqlServer && (native == 1205 || state == "40001");
}

bool isNoTransactionToEnd(std::string_view state) { return state == "25000"; }

// False also covers a driver that cannot answer, so it means "not known to be dead" rather than
// "alive".
bool connectionDead(SQLHDBC dbc) {
  SQLUINTEGER dead = SQL_CD_FALSE;
  return SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)) &&
         dead == SQL_CD_TRUE;
}

// The state's first two characters, its class, decide first. A deadlock's 40001 is in none of
// these classes and gives false here, so a caller must ask isDeadlockVictim separately.
bool leavesConnectionSound(std::string_view state, SQLINTEGER native, DatabaseKind kind) {
  std::string_view category = state.substr(0, 2);
  if (category == "01" || category == "21" || category == "22" || category == "23" || category == "42") return true;
  // Under these general states only SQLite's native code can tell a statement's failure from a
  // worse one; zero or a negative number tells nothing.
  if (kind != DatabaseKind::SQLite || (state != "HY000" && state != "S1000") || native <= 0) return false;
  // The low byte again: 2067, a broken UNIQUE constraint, gives 19. Busy (5) falls to the default.
  switch (native & 0xFF) {
    case 1:   // SQLITE_ERROR: an unknown table or column, a syntax error
    case 18:  // SQLITE_TOOBIG
    case 19:  // SQLITE_CONSTRAINT
    case 20:  // SQLITE_MISMATCH
    case 25:  // SQLITE_RANGE
      return true;
    default:
      return false;
  }
}

// Only leading brackets go: "[a][b]no such table: [t]" gives "no such table: [t]". A bracket that
// never closes ends the loop and stays in the message.
std::string stripDiagnosticPrefixes(std::string_view message) {
  while (!message.empty() && message.front() == '[') {
    auto close = message.find(']');
    if (close == std::string_view::npos) break;
    message.remove_prefix(close + 1);
  }
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.remove_suffix(1);
  return std::string(message);
}

}  // namespace vantel
