// What the ODBC headers need declared before them on this platform: Windows' base types.
#pragma once

#include <windows.h>
