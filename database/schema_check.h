// The start-up check of "preconfirmacao", the one table the server writes: created when missing,
// given its "datahora" column when it lacks one. Silent: it reports nothing, ignores every database
// error and does nothing when the database cannot be reached. Only a missing ODBC driver manager
// escapes it, as an exception.
#pragma once

namespace vantel {

void checkPreconfirmacaoSchema();

}  // namespace vantel
