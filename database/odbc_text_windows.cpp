// Windows' driver manager: the wide functions, UTF-16 at the call, UTF-8 on either side of it.
#include "database/odbc_api.h"

#include <algorithm>

#include "base/text_encoding.h"
#include "database/odbc_text.h"

namespace vantel::odbc {
namespace {

// The cast relies on Windows' SQLWCHAR being a 16-bit unit, as char16_t is.
SQLWCHAR* units(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

// `capacity` counts units, not bytes. The search stops at the first NUL or at the capacity, so a
// buffer filled to its end is not overrun: a six-unit state buffer holding "42S02" and a NUL gives
// five characters.
std::string utf8Of(const SQLWCHAR* text, size_t capacity) {
  const auto* begin = reinterpret_cast<const char16_t*>(text);
  return utf16ToUtf8(std::u16string_view(begin, std::find(begin, begin + capacity, u'\0') - begin));
}

}  // namespace

SQLRETURN driverConnect(SQLHDBC dbc, std::string_view connectionString, bool /*wideDriver: always wide here*/) {
  std::u16string text = utf8ToUtf16(connectionString);
  // The length must come from the converted text: "é" is two bytes in UTF-8 but one UTF-16 unit,
  // so the original view's size would run past the end.
  SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, units(text), static_cast<SQLSMALLINT>(text.size()), nullptr, 0,
                                   nullptr, SQL_DRIVER_NOPROMPT);
  std::fill(text.begin(), text.end(), u'\0');  // it carries the password
  return rc;
}

SQLRETURN prepare(SQLHSTMT stmt, std::string_view statement) {
  std::u16string text = utf8ToUtf16(statement);
  // This length, too, is in UTF-16 units, taken after the conversion.
  return SQLPrepareW(stmt, units(text), static_cast<SQLINTEGER>(text.size()));
}

SQLRETURN execDirect(SQLHSTMT stmt, std::string_view statement) {
  std::u16string text = utf8ToUtf16(statement);
  return SQLExecDirectW(stmt, units(text), static_cast<SQLINTEGER>(text.size()));
}

bool diagnostic(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record, Diagnostic& out) {
  SQLWCHAR state[6] = {0};
  SQLWCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {0};
  SQLSMALLINT length = 0;
  // The wide function takes the message buffer's size in characters, hence std::size; sizeof would
  // claim twice the room and let the driver write past the array.
  if (!SQL_SUCCEEDED(SQLGetDiagRecW(handleType, handle, record, state, &out.native, message,
                                    static_cast<SQLSMALLINT>(std::size(message)), &length))) {
    return false;
  }
  out.state = utf8Of(state, std::size(state));
  // Converted up to the NUL found in the buffer, since `length` can exceed the buffer when the
  // message was cut.
  out.message = utf8Of(message, std::size(message));
  return true;
}

SQLRETURN describeColumn(SQLHSTMT stmt, SQLUSMALLINT column, std::string& name, SQLSMALLINT& type) {
  SQLWCHAR text[256] = {0};
  SQLSMALLINT length = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  // The name buffer's size is again in characters: 256 units, one of them for the NUL.
  SQLRETURN rc = SQLDescribeColW(stmt, column, text, static_cast<SQLSMALLINT>(std::size(text)), &length, &type, &size,
                                 &digits, &nullable);
  // `name` is replaced only on success; after a failure it still holds what the caller had in it.
  if (SQL_SUCCEEDED(rc)) name = utf8Of(text, std::size(text));
  return rc;
}

std::vector<std::string> installedDrivers(SQLHENV env) {
  std::vector<std::string> drivers;
  SQLWCHAR name[256];
  SQLSMALLINT nameLen = 0;
  SQLWCHAR attrs[1024];
  SQLSMALLINT attrsLen = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  // Both sizes are in characters here as well. A driver whose attributes do not fit still counts
  // as success, so its name is listed all the same.
  while (SQL_SUCCEEDED(SQLDriversW(env, direction, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLen, attrs,
                                   static_cast<SQLSMALLINT>(std::size(attrs)), &attrsLen))) {
    drivers.push_back(utf8Of(name, std::size(name)));
    direction = SQL_FETCH_NEXT;
  }
  return drivers;
}

}  // namespace vantel::odbc
