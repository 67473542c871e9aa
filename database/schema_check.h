// The check of "preconfirmacao", the one table the server writes: created when missing, given its
// "datahora" column when it lacks one. It runs at start-up, and once for every other database the
// data link comes to name while the program runs (an edited data link, a server that did not answer
// at start-up), on the first visit that reaches it and before that visit's own work, so that no
// pre-confirmation ever finds the table missing or without its column. Each check says in the log
// which database it checked and what it did, or why it could not; a database that could not be
// checked is tried again a minute later, not at every visit.
#pragma once

#include <string>

namespace vantel {

class DatabaseVisit;

enum class SchemaCheckOutcome { TableMade, ColumnAdded, NothingToDo, NotChecked };

// The start-up check: opens a visit, which checks its database (and tells the log when the
// database cannot be reached: it is checked when it first answers). Only a missing ODBC driver
// manager escapes it, as an exception.
void checkPreconfirmacaoSchema();

// Checks the database of an open visit now, whether or not it was checked before; `why` holds the
// database's message when it could not be.
SchemaCheckOutcome checkPreconfirmacaoSchema(DatabaseVisit& visit, std::string& why);

// Called by every visit once open: checks its database unless this process has checked it already.
void checkSchemaOnFirstVisit(DatabaseVisit& visit);

}  // namespace vantel
