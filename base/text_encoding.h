// UTF-8 <-> UTF-16 conversions for the database client (which speaks UTF-16) and the data-link file.
// Ill-formed input becomes U+FFFD; nothing throws.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantel {

std::string utf16ToUtf8(std::u16string_view text);
// The same into `out`, replacing its content and keeping its storage.
void utf16ToUtf8(std::u16string_view text, std::string& out);
std::u16string utf8ToUtf16(std::string_view text);

// Paths to and from UTF-8 text, the same on every platform (a path's own narrow form is the
// system's code page on Windows). Forward separators: "\\" written "/" on Windows.
enum class PathSeparators { Native, Forward };
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8OfPath(const std::filesystem::path& path, PathSeparators separators = PathSeparators::Native);

}  // namespace vantel
