// The system's texts for the Windows surface, turned into UTF-8.
#include "app/windows_system_text.h"

#include "base/text_encoding.h"

namespace vantel {

// Both functions end in utf16ToUtf8, and the cast in narrow relies on the equal unit sizes checked
// here.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

std::string narrow(std::wstring_view text) {
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The length leaves out the closing NUL. The text is copied before LocalFree releases the buffer
  // that FormatMessageW allocated, and a failed call leaves the number, so code 5 would give
  // "error 5".
  std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) text.pop_back();
  return narrow(text);
}

}  // namespace vantel
