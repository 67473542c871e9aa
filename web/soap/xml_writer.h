// Appending XML text and attribute values to an output buffer: "&", "<", ">" (and in attributes
// the double quote) escaped, carriage returns kept as character references, and anything that XML
// cannot carry (ill-formed UTF-8, control characters) replaced by U+FFFD so the document stays
// well-formed whatever the database or the client sent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantel::soap {

void appendXmlText(std::string& out, std::string_view text);
void appendXmlAttribute(std::string& out, std::string_view value);

// The most bytes that `bytes` bytes of text take in text content (one byte takes five at most,
// as "&amp;").
constexpr std::size_t xmlTextBound(std::size_t bytes) { return 5 * bytes; }
// Writes the text as appendXmlText appends it, at `to`, which has room for
// xmlTextBound(text.size()) bytes; returns the end of what it wrote.
char* writeXmlText(char* to, std::string_view text);

}  // namespace vantel::soap
