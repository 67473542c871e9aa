// The statements of every database operation in the two SQL dialects the server speaks: SQL Server,
// the point-of-sale's own database, where the statements are used word for word; and SQLite, the
// embedded demo and test database, with statements that give the same results. Operations never
// build SQL from values: values travel as named parameters (":name").
#pragma once

#include <string_view>
#include <vector>

#include "database/data_link.h"

namespace vantel {

// A statement as lines; the visit joins them with CR LF.
using StatementLines = std::vector<std::string_view>;

struct Dialect {
  // Start-up schema check of "preconfirmacao".
  StatementLines createTableIfMissing;
  StatementLines createTable;
  StatementLines probeTable;
  std::vector<StatementLines> addDatahora;  // run in order, in one transaction

  // Waiter service.
  StatementLines employeeList;
  StatementLines tables;
  StatementLines consumo;
  StatementLines total;
  std::vector<StatementLines> acceptBill;  // run in order, in one transaction
  StatementLines customerName;
};

const Dialect& dialectFor(DatabaseKind kind);

}  // namespace vantel
