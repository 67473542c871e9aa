// The ODBC API's headers, for every file that calls it. Windows' headers need the Windows base
// types declared first.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
