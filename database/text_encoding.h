// UTF-8 <-> UTF-16 conversions for the database client (which speaks UTF-16) and the data-link file.
// Ill-formed input becomes U+FFFD; nothing throws.
#pragma once

#include <string>
#include <string_view>

namespace vantel {

std::string utf16ToUtf8(std::u16string_view text);
// The same into `out`, replacing its content and keeping its storage.
void utf16ToUtf8(std::u16string_view text, std::string& out);
std::u16string utf8ToUtf16(std::string_view text);

}  // namespace vantel
