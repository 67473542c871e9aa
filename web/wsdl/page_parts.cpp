/*
 * Builds the HTML fragments and small complete pages that the publisher sends. The style elements
 * and the Forbidden page are made on first use and returned by reference from function-local
 * statics, while pages that depend on a request or an error are built on each call. Error texts
 * are escaped before they reach the shared frame, which inserts its heading as markup.
 */
#include "web/wsdl/page_parts.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "web/wsdl/html_text.h"

namespace vantel::wsdl {
namespace {

std::string styleElement(bool bodyMargins) {
  // rules[] below keeps a pointer into this string, so it must be complete before the array is
  // made and stay unchanged until the loop ends.
  std::string body = "body {font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 9pt";
  body += bodyMargins ? "; margin-left: 0px; margin-top: 0px; margin-right: 0px}" : "}";
  const char* rules[] = {
      "<style type=\"text/css\">",
      "<!--",
      body.c_str(),
      "h1 {font-size: 18pt; color: #1d3b53}",
      "h2 {font-size: 14pt; color: #1d3b53}",
      "h3 {font-size: 11pt; color: #1d3b53}",
      ".MainBkgnd {background-color: #1d3b53}",
      ".h1Style {color: #ffffff; font-size: 16pt; font-weight: bold; padding: 6px}",
      ".TblHdr {background-color: #2f6f8f; color: #ffffff; font-weight: bold; padding: 3px 6px}",
      ".TblRow {background-color: #f3f6f8; padding: 3px 6px}",
      ".TblRow0 {background-color: #e6eff3; padding: 2px 6px}",
      ".TblRow1 {background-color: #ffffff; padding: 2px 6px}",
      ".IntfName {color: #1d3b53; font-size: 11pt; font-weight: bold}",
      ".MethName {color: #2a2a2a}",
      ".ParmName {color: #8a4b08}",
      ".Namespace {color: #5b6b75; font-style: italic}",
      ".WSDL {color: #2f6f8f}",
      ".Info {background-color: #e4ecf1; color: #1d3b53; font-size: 10pt; font-weight: bold; padding: 4px}",
      ".NavBar {background-color: #e4ecf1}",
      ".Off {color: #5b6b75}",
      ".Tip {color: #3f5866; font-style: italic}",
      "-->",
      "</style>",
  };
  std::string out;
  for (const char* rule : rules) {
    // The separator goes before each rule but the first, so the element has no final CR LF and
    // callers add their own.
    if (!out.empty()) out += kCrLf;
    out += rule;
  }
  return out;
}

// The class name of the error without its namespaces ("runtime_error", "PortFileError").
std::string kindOf(const std::exception& error) {
  // On a reference to a polymorphic class typeid gives the dynamic type, so the thrown class is
  // named and not std::exception.
  const char* mangled = typeid(error).name();
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter; if it fails, the
  // mangled name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // "vantel::wsdl::PortFileError" becomes "PortFileError". A name with "<" stays whole, since its
  // last "::" may lie inside the template arguments: "a::B<c::D>" would be cut to "D>".
  if (auto colons = name.rfind("::"); colons != std::string::npos && name.find('<') == std::string::npos) {
    name.erase(0, colons + 2);
  }
  return name;
}

std::string errorFrame(std::string_view heading) {
  std::string page = "<html><head></head>" + errorPageStyle() + kCrLf + "<body><h1>";
  page += heading;
  page += "</h1></body></html>";
  return page;
}

}  // namespace

const std::string& pageStyle() {
  static const std::string style = styleElement(true);
  return style;
}

const std::string& errorPageStyle() {
  static const std::string style = styleElement(false);
  return style;
}

// Pass the application name unescaped, or "&" would show as "&amp;" on the page; the title is
// inserted as it is and must already be valid HTML.
std::string banner(std::string_view applicationName, std::string_view title) {
  std::string out =
      "<table class=\"MainBkgnd\" width=\"100%\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\">"
      "<tr><td>&nbsp;</td></tr><tr><td align=\"center\" class=\"h1Style\">";
  appendHtml(out, applicationName);
  out += " - ";
  out += title;
  out += "</td></tr></table>";
  return out;
}

const std::string& forbiddenPage() {
  static const std::string page =
      std::string("<html><head></head><body><h1>Forbidden (403)</h1><P>Access Forbidden</P></body></html>") + kCrLf;
  return page;
}

std::string interfaceNotFoundPage(std::string_view requestedName) {
  std::string page = "<html><head></head><body><h1>Error Encountered</h1><P>Interface ";
  appendHtml(page, requestedName);
  page += " not found</P></body></html>";
  page += kCrLf;
  return page;
}

std::string errorPage(const std::exception& error) {
  // A std::runtime_error with the message "a<b" gives "Error: a&lt;b/runtime_error".
  return errorFrame("Error: " + html(error.what()) + "/" + html(kindOf(error)));
}

std::string unknownErrorPage() { return errorFrame("Unknown Error"); }

}  // namespace vantel::wsdl
