// The rows of a visit's result (database_visit.h): moving to the first result with columns,
// describing its columns, binding buffers for a block of rows when every column is a number,
// fetching row by row otherwise, and reading the current row's values by column name. The current
// row's values reuse their storage from row to row.
#include "database/database_visit.h"

#include "database/odbc_api.h"

#include <algorithm>
#include <cstring>

#include "base/ascii_text.h"
#include "base/text_encoding.h"
#include "database/driver_values.h"
#include "database/odbc_text.h"
#include "database/regional_settings.h"

namespace vantel {
namespace {

// Rows fetched at once into the bound buffers of a result whose columns are all numbers.
constexpr SQLULEN kRowsPerBlock = 64;

}  // namespace

// Runs the statement and leaves the visit on its first row, or at the end when the result has no
// rows. The last steps keep their order: describeColumns() tells bindResult() whether the columns
// changed, bindResult() decides how rows are fetched, and next() relies on both and on
// resultPending_ being set.
void DatabaseVisit::openQuery() {
  execute();
  // A batch may yield row counts before its rows: move to the first result that has columns.
  SQLHSTMT handle = current_->handle;
  SQLSMALLINT count = 0;
  for (;;) {
    if (!SQL_SUCCEEDED(SQLNumResultCols(handle, &count))) fail(SQL_HANDLE_STMT, handle);
    if (count > 0) break;
    SQLRETURN rc = SQLMoreResults(handle);
    // Results without columns are skipped, and running out of them is an error. A query that
    // merely finds no rows still has columns, so it passes here and ends in eof_.
    if (rc == SQL_NO_DATA) throw DatabaseError("The statement returned no result set");
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, handle);
  }
  resultPending_ = true;
  bindResult(describeColumns());
  next();
}

// Brings the statement's stored column list up to date and returns whether the count, a type or a
// name differs from the last execution. Names are stored in ASCII lower case and compared without
// regard to case, so "Nome" against a stored "nome" is no change.
bool DatabaseVisit::describeColumns() {
  PreparedStatement& s = *current_;
  SQLSMALLINT count = 0;
  SQLNumResultCols(s.handle, &count);
  bool changed = s.columns.size() != static_cast<size_t>(count);
  if (changed) s.columns.resize(static_cast<size_t>(count));
  for (SQLSMALLINT c = 1; c <= count; ++c) {
    SQLSMALLINT type = 0;
    if (!SQL_SUCCEEDED(odbc::describeColumn(s.handle, c, columnName_, type))) fail(SQL_HANDLE_STMT, s.handle);
    // ODBC numbers columns from 1, the vector from 0.
    PreparedStatement::Column& column = s.columns[static_cast<size_t>(c - 1)];
    std::string_view described(columnName_);
    if (column.type != type || !equalsIgnoringAsciiCase(column.name, described)) {
      column = PreparedStatement::Column{asciiLower(described), type};
      changed = true;
    }
  }
  return changed;
}

// Makes the statement's buffers fit its columns. One column that is no number is enough to put the
// whole result on row-by-row fetching. An empty s.bound is the sign of that mode, which next()
// reads to choose between fetchRow() and takeBoundRow().
void DatabaseVisit::bindResult(bool layoutChanged) {
  PreparedStatement& s = *current_;
  // Reset before the early return below: when buffers are reused, next() must not serve rows left
  // from the previous execution. With rowsInBlock at 0 its first call has to fetch.
  rowInBlock_ = 0;
  s.rowsInBlock = 0;
  // all_of() is true for an empty list, hence the separate test for columns.
  bool numeric = !s.columns.empty() && std::all_of(s.columns.begin(), s.columns.end(), [](const auto& c) {
    return isNumericType(c.type);
  });
  // The same columns as at the statement's last execution: its buffers are bound already.
  if (!layoutChanged && numeric == !s.bound.empty()) return;
  if (!s.bound.empty()) {
    s.bound.clear();
    // Until the unbinding the driver still holds addresses inside the buffers just released, so no
    // fetch may come between. The row array goes back to 1 because fetchRow() reads a single
    // current row with SQLGetData.
    if (!SQL_SUCCEEDED(SQLFreeStmt(s.handle, SQL_UNBIND)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(s.handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(s.handle, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0))) {
      fail(SQL_HANDLE_STMT, s.handle);
    }
  }
  if (!numeric) return;
  SQLULEN rows = kRowsPerBlock;
  if (!SQL_SUCCEEDED(SQLSetStmtAttr(s.handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)) ||
      !SQL_SUCCEEDED(SQLSetStmtAttr(s.handle, SQL_ATTR_ROWS_FETCHED_PTR, &s.rowsInBlock, 0))) {
    // A driver that refuses blocks of rows is no error: s.bound stays empty and rows come one at a
    // time. As the result is still numeric, the next execution tries the block again.
    SQLSetStmtAttr(s.handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
    return;
  }
  s.bound.resize(s.columns.size());
  for (size_t i = 0; i < s.columns.size(); ++i) {
    PreparedStatement::BoundColumn& b = s.bound[i];
    SQLSMALLINT type = s.columns[i].type;
    if (kind_ == DatabaseKind::SQLite || type == SQL_DECIMAL || type == SQL_NUMERIC) {
      b.cType = SQL_C_CHAR;  // SQLite: each value's own type is told by its text
      b.width = kNumberTextWidth;
    } else if (type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE) {
      b.cType = SQL_C_DOUBLE;
      b.width = sizeof(double);
    } else {
      b.cType = SQL_C_SBIGINT;
      b.width = sizeof(SQLBIGINT);
    }
    // The cells of a column lie end to end, row r starting at r * width: 64 rows take 512 bytes as
    // 8-byte numbers and 32768 as text. The driver keeps the addresses of data and indicators, so
    // neither may be resized while bound.
    b.data.assign(b.width * rows, 0);
    b.indicators.assign(rows, 0);
    if (!SQL_SUCCEEDED(SQLBindCol(s.handle, static_cast<SQLUSMALLINT>(i + 1), b.cType, b.data.data(),
                                  static_cast<SQLLEN>(b.width), b.indicators.data()))) {
      fail(SQL_HANDLE_STMT, s.handle);
    }
  }
}

// Steps to the next row, calling the driver only when the block is used up. With 3 rows in the
// block, rowInBlock_ goes 0, 1, 2; then 3 < 3 fails and SQLFetch refills the buffers. Once the
// driver has reported SQL_NO_DATA, further calls just set eof_ again without fetching.
void DatabaseVisit::next() {
  if (current_ == nullptr || current_->columns.empty() || !resultPending_) {
    eof_ = true;
    return;
  }
  PreparedStatement& s = *current_;
  if (!s.bound.empty() && rowInBlock_ + 1 < s.rowsInBlock) {
    ++rowInBlock_;
    takeBoundRow();
    return;
  }
  SQLRETURN rc = SQLFetch(s.handle);
  if (rc == SQL_NO_DATA) resultPending_ = false;
  if (rc == SQL_NO_DATA || (!s.bound.empty() && SQL_SUCCEEDED(rc) && s.rowsInBlock == 0)) {
    eof_ = true;
    return;
  }
  if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, s.handle);
  eof_ = false;
  if (s.bound.empty()) {
    fetchRow();
  } else {
    rowInBlock_ = 0;
    takeBoundRow();
  }
}

// Copies one row of the block into row_ without calling the driver; rowInBlock_ must be below
// rowsInBlock.
void DatabaseVisit::takeBoundRow() {
  const PreparedStatement& s = *current_;
  row_.resize(s.columns.size());
  for (size_t i = 0; i < s.bound.size(); ++i) {
    const PreparedStatement::BoundColumn& b = s.bound[i];
    FieldValue& field = row_[i];
    SQLLEN ind = b.indicators[rowInBlock_];
    // Tested before the cell is looked at, since the cell of a null holds no value of this row.
    if (ind == SQL_NULL_DATA) {
      field.setNull();
      continue;
    }
    const char* cell = b.data.data() + rowInBlock_ * b.width;
    if (b.cType == SQL_C_SBIGINT) {
      SQLBIGINT v;
      // The buffer is plain chars, so the number is copied out instead of being read through a
      // cast pointer, which alignment and aliasing rules do not allow.
      std::memcpy(&v, cell, sizeof v);
      field.setInteger(v);
    } else if (b.cType == SQL_C_DOUBLE) {
      double v;
      std::memcpy(&v, cell, sizeof v);
      field.setFloat(v);
    } else if (kind_ == DatabaseKind::SQLite) {
      setSQLiteValue(field, writtenText(cell, b.width, ind));
    } else {
      normalizeDecimal(writtenText(cell, b.width, ind), field.setTextKind(FieldValue::Kind::Exact));
    }
  }
}

// Reads the current row column by column with SQLGetData, in rising order because many drivers
// accept no other.
void DatabaseVisit::fetchRow() {
  const PreparedStatement& s = *current_;
  row_.resize(s.columns.size());
  for (size_t i = 0; i < s.columns.size(); ++i) {
    auto c = static_cast<SQLUSMALLINT>(i + 1);
    FieldValue& field = row_[i];
    // Null is the starting point: the branches below store a value only when the indicator is not
    // SQL_NULL_DATA.
    field.setNull();
    SQLLEN ind = 0;
    SQLRETURN rc;
    if (kind_ == DatabaseKind::SQLite && isNumericType(s.columns[i].type)) {
      // SQLite types each value, not each column (the driver guesses a column's type from its
      // first value): read the value as text and take its own type.
      char v[kNumberTextWidth] = {0};
      rc = SQLGetData(s.handle, c, SQL_C_CHAR, v, sizeof v, &ind);
      if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, s.handle);
      if (ind != SQL_NULL_DATA) setSQLiteValue(field, std::string_view(v, strnlen(v, sizeof v)));
      continue;
    }
    switch (s.columns[i].type) {
      case SQL_BIT:
      case SQL_TINYINT:
      case SQL_SMALLINT:
      case SQL_INTEGER:
      case SQL_BIGINT: {
        SQLBIGINT v = 0;
        rc = SQLGetData(s.handle, c, SQL_C_SBIGINT, &v, sizeof v, &ind);
        if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) field.setInteger(v);
        break;
      }
      case SQL_REAL:
      case SQL_FLOAT:
      case SQL_DOUBLE: {
        double v = 0;
        rc = SQLGetData(s.handle, c, SQL_C_DOUBLE, &v, sizeof v, &ind);
        if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) field.setFloat(v);
        break;
      }
      case SQL_DECIMAL:
      case SQL_NUMERIC: {
        char v[128] = {0};
        rc = SQLGetData(s.handle, c, SQL_C_CHAR, v, sizeof v, &ind);
        if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) {
          normalizeDecimal(std::string_view(v, strnlen(v, sizeof v)), field.setTextKind(FieldValue::Kind::Exact));
        }
        break;
      }
      default: {
        // Long text arrives in pieces. The buffer holds 1024 units, the last of them a NUL, so a
        // full piece brings 1023. For 1500 units the first call reports 3000 bytes, at least the
        // buffer's 2048, and 1023 units are kept; the second reports 954 bytes, giving the other
        // 477. Converting only after joining keeps a surrogate pair split between two pieces
        // whole.
        wideText_.clear();
        char16_t buffer[1024];
        for (;;) {
          rc = SQLGetData(s.handle, c, SQL_C_WCHAR, buffer, sizeof buffer, &ind);
          if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) break;
          size_t units = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) >= sizeof buffer)
                             ? sizeof buffer / sizeof(char16_t) - 1
                             : static_cast<size_t>(ind) / sizeof(char16_t);
          wideText_.append(buffer, units);
          if (rc == SQL_SUCCESS) break;
        }
        // SQL_NO_DATA here means that the pieces are exhausted, not that the read failed.
        if (rc == SQL_NO_DATA) rc = SQL_SUCCESS;
        if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) {
          utf16ToUtf8(wideText_, field.setTextKind(FieldValue::Kind::Text));
        }
        break;
      }
    }
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, s.handle);
  }
}

// Returns a reference in both cases, hence the static empty list for a visit without a statement.
const std::vector<PreparedStatement::Column>& DatabaseVisit::columns() const {
  static const std::vector<PreparedStatement::Column> none;
  return current_ != nullptr ? current_->columns : none;
}

bool DatabaseVisit::hasColumn(std::string_view name) const {
  const auto& all = columns();
  return std::any_of(all.begin(), all.end(), [&](const auto& c) { return equalsIgnoringAsciiCase(c.name, name); });
}

// Finds the value by a search through the columns; with duplicate names the first one wins. An
// unknown name is reported as not found even at the end of the rows, because the row is checked
// only after a match. The reference points into row_, which next() overwrites.
const FieldValue& DatabaseVisit::field(std::string_view name) const {
  const auto& all = columns();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].name.size() == name.size() && equalsIgnoringAsciiCase(all[i].name, name)) {
      if (eof_ || i >= row_.size()) throw DatabaseError("No current row");
      return row_[i];
    }
  }
  throw DatabaseError("Field '" + std::string(name) + "' not found");
}

std::string DatabaseVisit::asText(std::string_view name) const {
  return fieldAsText(field(name), hostRegionalSettings());
}
std::int32_t DatabaseVisit::asInteger(std::string_view name) const { return fieldAsInteger(field(name)); }
double DatabaseVisit::asFloat(std::string_view name) const { return fieldAsFloat(field(name), hostRegionalSettings()); }
Currency DatabaseVisit::asCurrency(std::string_view name) const {
  return fieldAsCurrency(field(name), hostRegionalSettings());
}

}  // namespace vantel
