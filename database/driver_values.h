// The values a driver writes into the visit's buffers, read as this program types them: which SQL
// types are numbers, a decimal as the driver writes it turned into a plain decimal text, an SQLite
// value told by its own text (integer, floating-point number or text), and how much of a character
// buffer the driver really wrote. Pure functions: no call into the driver, no read past a buffer.
#pragma once

#include "database/odbc_api.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "database/field_value.h"

namespace vantel {

inline constexpr size_t kNumberTextWidth = 512;  // a number as text, or what SQLite keeps in a numeric column

// "-.5" / "12.5000" / "+3" as the driver writes a decimal -> a plain decimal text, into `out`.
void normalizeDecimal(std::string_view raw, std::string& out);

// Whether a column of SQL type `type` holds numbers (integers, floating-point or exact decimals).
bool isNumericType(SQLSMALLINT type);

// An SQLite value written as text (up to its first NUL character): an integer, a floating-point
// number, or text after all.
void setSQLiteValue(FieldValue& field, std::string_view text);

// The text a driver wrote into a character buffer of `size` bytes: no longer than the length it
// reported, nor than the buffer without its terminating NUL character.
std::string_view writtenText(const char* buffer, size_t size, SQLLEN length);

}  // namespace vantel
