// Resource ids of the Windows programs, shared by VantelWebService.rc and the code that loads them.
// Plain macros: the resource compiler reads this file too.
#pragma once

// The program's icon. The lowest icon id, so Explorer shows it for the executable.
#define IDI_VANTEL 1
