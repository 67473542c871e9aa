// Outside text (from the request, from an error, from the registries) going into an HTML page:
// "&", "<", ">", and both quotes become character references, so it is safe as element text and as
// a quoted attribute value alike. ASCII control characters other than tab, line feed and carriage
// return (NUL among them), which no HTML or XML text may carry, not even as references to them,
// become the replacement character U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace vantel::wsdl {

void appendHtml(std::string& out, std::string_view text);
std::string html(std::string_view text);

}  // namespace vantel::wsdl
