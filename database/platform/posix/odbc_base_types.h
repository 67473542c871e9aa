// What the ODBC headers need declared before them on this platform: unixODBC's headers declare
// their own base types, so nothing.
#pragma once
