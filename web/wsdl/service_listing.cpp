// The default route of the publisher: the WS-Inspection document on "/inspection.wsil" (any case),
// otherwise the service listing page: the published port types in overview or one in detail with the
// signatures of its operations, and on request the registered types table.
#include <stdexcept>

#include "base/ascii_text.h"
#include "web/http/text.h"
#include "web/soap/soap_dispatcher.h"
#include "web/wsdl/base_url.h"
#include "web/wsdl/html_text.h"
#include "web/wsdl/inspection_document.h"
#include "web/wsdl/page_parts.h"
#include "web/wsdl/published_port_types.h"
#include "web/wsdl/wsdl_html_publish.h"

namespace vantel::wsdl {
namespace {

constexpr const char* kSpacerRow = "<tr><td>&nbsp;</td><td>&nbsp;</td></tr>";

// A row of two "Info" cells, the second opening with CR LF; then the spacer row.
std::string infoRow(const std::string& content) {
  return std::string("<tr><td class=\"Info\" width=\"1%\">&nbsp;</td><td class=\"Info\" width=\"99%\">") + kCrLf +
         content + "</td></tr>" + kCrLf + kSpacerRow + kCrLf;
}

std::string methSpan(std::string_view text) {
  return "<span class=\"MethName\">" + std::string(text) + "</span>";
}

const char* kindText(TypeKind kind) {
  switch (kind) {
    case TypeKind::Integer: return "(integer)";
    case TypeKind::Text: return "(text)";
    case TypeKind::Variant: return "(variant)";
    case TypeKind::Array: return "(dynamic array)";
    case TypeKind::Record: break;
  }
  return "";
}

// One port type's operations in the detail view: result type, name and typed parameters.
std::string operationSignatures(const soap::InterfaceEntry& portType, soap::TypeRegistry& types) {
  std::string rows = std::string("<table>") + kCrLf;
  for (const OperationInfo* op : portType.operations) {
    rows += "<tr><td width=\"10%\" class=\"MethName\">&nbsp;</td><td class=\"ParmName\">";
    rows += op->result != nullptr ? html(types.lookup(*op->result).xmlName) + " " : "void ";
    rows += "</td><td>" + methSpan(html(op->name) + "(");
    for (std::size_t i = 0; i < op->params.size(); ++i) {
      const ParamInfo& p = op->params[i];
      rows += methSpan(i == 0 ? "" : ", ") + "<span class=\"ParmName\">" + html(types.lookup(*p.type).xmlName) +
              "</span>" + methSpan("&nbsp;" + html(p.name));
    }
    rows += methSpan(")") + "</td></tr>" + kCrLf;
  }
  return rows + "</table>" + kCrLf;
}

// The published port types: every one with its operations' names (the index), or the one asked
// for (`detail`) with its namespace and operation signatures.
std::string portTypesTable(const std::vector<soap::InterfaceEntry>& portTypes, const soap::InterfaceEntry* detail,
                           const std::string& base, const std::string& app, soap::TypeRegistry& types) {
  std::string table = std::string("<br><table width=\"100%\" border=\"0\" cellpadding=\"1\" cellspacing=\"0\">") + kCrLf;
  table += infoRow(detail == nullptr ? app + " - PortTypes:"
                                     : "<a href=\"" + base + "\">" + app + "</a>&nbsp;&gt;&nbsp;<span class=\"Off\">" +
                                           html(detail->name()) + "</span>");
  for (const auto& portType : portTypes) {
    if (detail != nullptr && detail != &portType) continue;
    const std::string name = html(portType.name());
    table += std::string("<tr><td width=\"1%\">&nbsp;</td><td width=\"99%\"><ul><li>") + kCrLf;
    table += detail == nullptr ? "<a class=\"IntfName\" href=\"" + base + "?intf=" + name + "\">" + name + "</a>"
                               : "<span class=\"IntfName\">" + name + "</span>";
    table += kCrLf;
    table += "<span class=\"WSDL\">[</span><a class=\"WSDL\" href=\"" + base + "/wsdl/" + name +
             "\">WSDL</a><span class=\"WSDL\">]</span>" + kCrLf;
    if (detail != nullptr) table += "&nbsp;<span class=\"Namespace\">(" + html(portType.xmlNamespace) + ")</span>" + kCrLf;
    if (!portType.documentation.empty()) {
      table += "<table><tr><td width=\"2%\">&nbsp;</td><td><span class=\"Tip\">" + html(portType.documentation) +
               "</span></td></tr></table>" + kCrLf;
    }
    if (!portType.operations.empty()) {
      if (detail == nullptr) {
        for (const OperationInfo* op : portType.operations) table += "<ul><li>" + methSpan(html(op->name)) + "</li></ul>";
      } else {
        table += operationSignatures(portType, types);
      }
    }
    table += "</li></ul></td></tr>";
  }
  if (detail == nullptr) {
    table += infoRow("WSIL:&nbsp;&nbsp;<span class=\"Tip\">Link to WS-Inspection document of Services <a href=\"" + base +
                     "/inspection.wsil\">here</a></span>");
  }
  return table + "</table>";
}

// The registered types table ("?types=1"). An error while it is built leaves out the rows not yet
// built; the page goes out with the others.
std::string registeredTypesTable(const soap::TypeRegistry& types) {
  std::string table;
  try {
    const auto entries = types.entries();
    if (entries.empty()) return table;
    table +=
        "<a name=\"types\"></a><center><h3>Registered Types</h3>"
        "<table cellpadding=\"2\" cellspacing=\"1\" border=\"0\"><tr><td class=\"TblHdr\">Type</td>"
        "<td class=\"TblHdr\">XML Name</td><td class=\"TblHdr\">Namespace</td><td class=\"TblHdr\">Class</td>"
        "<td class=\"TblHdr\">Address</td><td class=\"TblHdr\">ExtName</td></tr>";
    // The "Address" cell holds the type's place in registration order: entries are never removed, so
    // it identifies the type for the life of the process without showing where anything lies in
    // memory.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& e = entries[i];
      const std::string cell = i % 2 == 0 ? "<td class=\"TblRow1\">" : "<td class=\"TblRow0\">";
      const bool isClass = e.type->kind == TypeKind::Record;
      table += "<tr>" + cell + html(e.type->name) + "</td>" + cell + html(e.xmlName) + "</td>" + cell +
               html(e.xmlNamespace) + "</td>" + cell + (isClass ? html(e.type->name) : "") + " " +
               kindText(e.type->kind) + "</td>" + cell + std::to_string(i + 1) + "</td>" + cell + "</td></tr>";
    }
    table += "</table></center>";
  } catch (const std::exception&) {
    // the page goes out with the rows built so far
  }
  return table;
}

}  // namespace

bool WSDLHTMLPublish::serveServiceListing(const http::WebRequest& request, http::WebResponse& response) const {
  try {
    if (equalsIgnoringAsciiCase(request.pathInfo, "/inspection.wsil")) {
      std::string document =
          inspectionDocument(publishedPortTypes(interfaces_), baseUrl(request, settings_.PublishOptions));
      response.contentType = soap::kXmlContentType;
      response.content = std::move(document);
    } else {
      response.content = serviceInfoPage(request);
    }
  } catch (const std::exception& error) {
    // The HTTP layer answers 500 with the text as the page.
    throw std::runtime_error(html(error.what()));
  }
  return true;
}

std::string WSDLHTMLPublish::serviceInfoPage(const http::WebRequest& request) const {
  const std::string app = html(settings_.applicationName);
  const auto portTypes = publishedPortTypes(interfaces_);
  const std::string_view selected = request.queryField("intf");
  const soap::InterfaceEntry* detail = nullptr;
  for (const auto& p : portTypes) {
    if (p.name() == selected) detail = &p;
  }

  std::string page = "<html><head><meta name=\"serviceInspection\" content=\"inspection.wsil\"><title>" + app +
                     "</title></head>" + pageStyle() + kCrLf + "<body>" +
                     banner(settings_.applicationName, "Service Info Page");
  if (!portTypes.empty()) page += portTypesTable(portTypes, detail, html(baseUrl(request, settings_.PublishOptions)), app, types_);
  if (request.queryField("types") == "1") page += registeredTypesTable(types_);
  page += "</body></html>";
  return page;
}

http::WebHandler serviceListingHandler(std::shared_ptr<const WSDLHTMLPublish> publisher) {
  return [publisher](const http::WebRequest& request, http::WebResponse& response) {
    return publisher->serveServiceListing(request, response);
  };
}

}  // namespace vantel::wsdl
