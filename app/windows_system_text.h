// UTF-8 from the wide texts the Windows surface gets back from Windows: a text typed into a
// dialog, and the system's description of an error code.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vantel {

// The UTF-8 form of a UTF-16 text from a Windows call.
std::string narrow(std::wstring_view text);

// The system's description of the error `code` (as GetLastError gives it), without the line
// break and full stop at its end; "error <code>" when the system has none.
std::string systemMessage(DWORD code);

}  // namespace vantel
