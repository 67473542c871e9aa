// The ODBC API's headers, for every file that calls it, after the base types the platform's
// headers need (database/platform/<platform>/odbc_base_types.h, the folder chosen by the build).
#pragma once

#include <odbc_base_types.h>
#include <sql.h>
#include <sqlext.h>
