// Appending XML text and attribute values to an output buffer: "&", "<", ">" (and in attributes
// the double quote) escaped, carriage returns kept as character references, and anything that XML
// cannot carry (ill-formed UTF-8, control characters) replaced by U+FFFD so the document stays
// well-formed whatever the database or the client sent.
#pragma once

#include <string>
#include <string_view>

namespace vantel::soap {

void appendXmlText(std::string& out, std::string_view text);
void appendXmlAttribute(std::string& out, std::string_view value);

}  // namespace vantel::soap
