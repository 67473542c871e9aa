// The typing of the values a driver writes (driver_values.h).
#include "database/driver_values.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vantel {

// Drops blanks, turns the first comma into a point and puts a zero before a leading point: "-,5"
// becomes "-.5", then "-0.5". It appends to `out` and then examines it from its start, so `out`
// must be empty on entry.
void normalizeDecimal(std::string_view raw, std::string& out) {
  for (char c : raw) {
    if (c != ' ') out += c;
  }
  if (auto comma = out.find(','); comma != std::string::npos) out[comma] = '.';
  size_t sign = (!out.empty() && (out[0] == '-' || out[0] == '+')) ? 1 : 0;
  if (sign < out.size() && out[sign] == '.') out.insert(sign, 1, '0');
}

bool isNumericType(SQLSMALLINT type) {
  switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return true;
    default:
      return false;
  }
}

// Tries an integer first, so that large whole numbers keep all their digits, then a double, then
// text: "12" is an integer, "12.5" a double, "12a" text. A number strtod finds out of range, such
// as "1e400", stays text.
void setSQLiteValue(FieldValue& field, std::string_view text) {
  std::int64_t integer = 0;
  if (parseWholeInteger(text, integer)) {
    field.setInteger(integer);
    return;
  }
  // strtod would read nothing from an empty text yet stop at its NUL, which the test below would
  // take for the number 0.
  if (!text.empty() && text.front() != '\0') {
    char number[kNumberTextWidth];  // strtod reads a C string
    size_t length = std::min(text.size(), sizeof number - 1);
    std::memcpy(number, text.data(), length);
    number[length] = '\0';
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(number, &end);
    if (*end == '\0' && errno == 0) {
      field.setFloat(value);
      return;
    }
  }
  field.setText(text.substr(0, text.find('\0')));
}

// `size` must be at least 1. With 512 bytes, a reported length of 600 or SQL_NO_TOTAL gives 511
// characters, and a length of 3 gives 3.
std::string_view writtenText(const char* buffer, size_t size, SQLLEN length) {
  size_t most = size - 1;
  if (length != SQL_NO_TOTAL && length >= 0 && static_cast<size_t>(length) < most) most = static_cast<size_t>(length);
  return std::string_view(buffer, most);
}

}  // namespace vantel
