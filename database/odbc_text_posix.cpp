// unixODBC's narrow functions pass UTF-8 through as it is; its wide ones take UTF-16.
#include "database/odbc_api.h"

#include <algorithm>
#include <cstring>

#include "base/text_encoding.h"
#include "database/odbc_text.h"

namespace vantel::odbc {
namespace {

// The wide connect below casts a char16_t buffer to SQLWCHAR. With a driver manager built for
// four-byte characters the cast would pair up units and garble the text, so such a build stops
// here.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16 units");

// ODBC's text parameters are not const, hence the callers' own copies of their string views. The
// pointer holds only while that string lives unchanged.
SQLCHAR* bytes(std::string& text) { return reinterpret_cast<SQLCHAR*>(text.data()); }

}  // namespace

SQLRETURN driverConnect(SQLHDBC dbc, std::string_view connectionString, bool wideDriver) {
  if (wideDriver) {
    // The FreeTDS driver takes a narrow connection string's bytes in a character set other than
    // the one it is told: a password with accents would never log in.
    std::u16string text = utf8ToUtf16(connectionString);
    // The length counts UTF-16 units, not bytes. NOPROMPT makes an incomplete connection string
    // fail instead of opening a dialog. The result is held in rc so that the buffer can be
    // overwritten before returning.
    SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                                     static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    std::fill(text.begin(), text.end(), u'\0');  // it carries the password
    return rc;
  }
  std::string text(connectionString);
  SQLRETURN rc = SQLDriverConnect(dbc, nullptr, bytes(text), static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                  SQL_DRIVER_NOPROMPT);
  std::fill(text.begin(), text.end(), '\0');  // it carries the password
  return rc;
}

SQLRETURN prepare(SQLHSTMT stmt, std::string_view statement) {
  std::string text(statement);
  // The length is passed explicitly, so the statement's end does not depend on a terminator.
  return SQLPrepare(stmt, bytes(text), static_cast<SQLINTEGER>(text.size()));
}

SQLRETURN execDirect(SQLHSTMT stmt, std::string_view statement) {
  std::string text(statement);
  return SQLExecDirect(stmt, bytes(text), static_cast<SQLINTEGER>(text.size()));
}

bool diagnostic(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record, Diagnostic& out) {
  // Five characters of state and the terminating NUL.
  SQLCHAR state[6] = {0};
  SQLCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {0};
  SQLSMALLINT length = 0;
  // A message too long for the buffer still counts as success (SQL_SUCCESS_WITH_INFO) and is
  // returned cut short.
  if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, record, state, &out.native, message, sizeof message, &length))) {
    return false;
  }
  out.state.assign(reinterpret_cast<const char*>(state));
  // The text is measured in the buffer because `length` reports the full message's length, which
  // exceeds the buffer when the message was cut.
  out.message.assign(reinterpret_cast<const char*>(message), strnlen(reinterpret_cast<const char*>(message), sizeof message));
  return true;
}

SQLRETURN describeColumn(SQLHSTMT stmt, SQLUSMALLINT column, std::string& name, SQLSMALLINT& type) {
  SQLCHAR text[256] = {0};
  SQLSMALLINT length = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  SQLRETURN rc = SQLDescribeCol(stmt, column, text, sizeof text, &length, &type, &size, &digits, &nullable);
  // On failure `name` keeps its earlier content; a reused string must not be read without checking
  // the result.
  if (SQL_SUCCEEDED(rc)) name.assign(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), sizeof text));
  return rc;
}

std::vector<std::string> installedDrivers(SQLHENV env) {
  std::vector<std::string> drivers;
  SQLCHAR name[256];
  SQLSMALLINT nameLen = 0;
  SQLCHAR attrs[1024];
  SQLSMALLINT attrsLen = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  // The first call must ask for FETCH_FIRST and later ones for FETCH_NEXT, or the list would start
  // over. The end of the list and an error both end the loop, so a failure gives the names read so
  // far, perhaps none.
  while (SQL_SUCCEEDED(SQLDrivers(env, direction, name, sizeof name, &nameLen, attrs, sizeof attrs, &attrsLen))) {
    drivers.emplace_back(reinterpret_cast<char*>(name));
    direction = SQL_FETCH_NEXT;
  }
  return drivers;
}

}  // namespace vantel::odbc
