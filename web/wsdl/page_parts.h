// Pieces shared by the publisher's HTML pages: the style element (inside an HTML comment), the banner
// table, the fixed Forbidden and "not found" pages, and the error page. Texts from a request or an
// error are HTML-escaped here.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace vantel::wsdl {

inline constexpr const char* kCrLf = "\r\n";

// The style element; the error page's sets no body margins.
const std::string& pageStyle();
const std::string& errorPageStyle();

// The full-width banner: a blank row, then the centred title.
std::string banner(std::string_view applicationName, std::string_view title);

// "<html><head></head><body><h1>Forbidden (403)</h1>..." with its CR LF.
const std::string& forbiddenPage();
// "Interface <name> not found", with its CR LF.
std::string interfaceNotFoundPage(std::string_view requestedName);

// The page for an error raised while serving: "Error: <message>/<kind of error>".
std::string errorPage(const std::exception& error);
// The page for something thrown that is not an error object.
std::string unknownErrorPage();

}  // namespace vantel::wsdl
