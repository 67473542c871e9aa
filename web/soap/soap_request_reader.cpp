// Reading a request envelope. pugixml does not resolve namespaces, so prefixes are resolved here
// against a scope of the xmlns declarations that is built once on the way down: each element's
// declarations enter the scope when the walk enters the element and leave with it. Every step is
// linear in the size of the body, whatever the number of attributes, declarations or levels it
// holds; nothing of the request is copied or serialised whole except the text of a scalar value.
#include <pugixml.hpp>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "base/ascii_text.h"
#include "base/whole_number.h"
#include "web/soap/soap_codec.h"
#include "web/soap/soap_namespaces.h"
#include "web/soap/text_rules.h"

namespace vantel::soap {
namespace {

std::string_view localName(const char* qualified) {
  std::string_view q(qualified);
  auto colon = q.find(':');
  return colon == std::string_view::npos ? q : q.substr(colon + 1);
}

std::string_view prefixOf(const char* qualified) {
  std::string_view q(qualified);
  auto colon = q.find(':');
  return colon == std::string_view::npos ? std::string_view() : q.substr(0, colon);
}

// The prefix an attribute declares ("" for the default namespace), or nothing when it declares none.
std::optional<std::string_view> declaredPrefix(const char* attributeName) {
  std::string_view name(attributeName);
  if (name == "xmlns") return std::string_view();
  if (name.starts_with("xmlns:")) return name.substr(6);
  return std::nullopt;
}

// The xmlns declarations in scope at the element the walk stands on: each prefix with the
// namespaces bound to it, innermost last. Names and values point into the parsed document.
class NamespaceScope {
 public:
  void enter(pugi::xml_node element) {
    // Last attribute first: of two declarations of one prefix on one element, the first one is
    // pushed last and so is the one in force.
    for (auto a = element.last_attribute(); a; a = a.previous_attribute()) {
      if (auto prefix = declaredPrefix(a.name())) bound_[*prefix].push_back(a.value());
    }
  }

  void leave(pugi::xml_node element) {
    for (auto a = element.first_attribute(); a; a = a.next_attribute()) {
      auto prefix = declaredPrefix(a.name());
      if (!prefix) continue;
      auto bound = bound_.find(*prefix);
      bound->second.pop_back();
      if (bound->second.empty()) bound_.erase(bound);
    }
  }

  // The namespace bound to a prefix ("" for an undeclared default namespace; nullptr when unbound).
  const char* resolve(std::string_view prefix) const {
    if (auto bound = bound_.find(prefix); bound != bound_.end()) return bound->second.back();
    return prefix.empty() ? "" : nullptr;
  }

  // An attribute of the element (which the scope stands on) with the given local name whose prefix
  // is bound to one of the namespaces.
  pugi::xml_attribute qualifiedAttribute(pugi::xml_node element, std::string_view local,
                                         std::initializer_list<const char*> namespaces) const {
    for (auto a : element.attributes()) {
      std::string_view prefix = prefixOf(a.name());
      if (prefix.empty() || prefix == "xmlns" || localName(a.name()) != local) continue;
      const char* ns = resolve(prefix);
      if (ns == nullptr) continue;
      for (const char* wanted : namespaces) {
        if (std::strcmp(ns, wanted) == 0) return a;
      }
    }
    return {};
  }

 private:
  std::map<std::string_view, std::vector<const char*>, std::less<>> bound_;
};

// The scope holds an element's declarations for as long as this object lives.
class InScope {
 public:
  InScope(NamespaceScope& scope, pugi::xml_node element) : scope_(scope), element_(element) { scope_.enter(element_); }
  ~InScope() { scope_.leave(element_); }
  InScope(const InScope&) = delete;
  InScope& operator=(const InScope&) = delete;

 private:
  NamespaceScope& scope_;
  pugi::xml_node element_;
};

// The scope at an element found away from the walk (the target of a reference): the declarations
// of its ancestors and its own, entered from the top down.
NamespaceScope scopeAt(pugi::xml_node element) {
  std::vector<pugi::xml_node> path;
  for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent()) path.push_back(n);
  NamespaceScope scope;
  for (auto n = path.rbegin(); n != path.rend(); ++n) scope.enter(*n);
  return scope;
}

// The first element of the document, in document order, whose unqualified attribute `id`, with
// "#" before it, equals the reference.
pugi::xml_node referencedElement(const pugi::xml_document& doc, std::string_view reference) {
  if (!reference.starts_with('#')) return {};
  reference.remove_prefix(1);
  for (pugi::xml_node n = doc.first_child(); n;) {
    if (n.type() == pugi::node_element) {
      if (auto id = n.attribute("id"); id && reference == id.value()) return n;
    }
    if (n.first_child()) {
      n = n.first_child();
    } else {
      while (n && !n.next_sibling()) n = n.parent();
      if (n) n = n.next_sibling();
    }
  }
  return {};
}

bool isTrue(const char* value) { return equalsIgnoringAsciiCase(value, "1") || equalsIgnoringAsciiCase(value, "true"); }

void checkEncodingStyle(const NamespaceScope& scope, pugi::xml_node element) {
  if (auto style = scope.qualifiedAttribute(element, "encodingStyle", {kEnvelopeNs})) {
    if (std::strcmp(style.value(), kEncodingNs) != 0) {
      throw SoapFault("Unsupported SOAP encodingStyle " + echoed(style.value()));
    }
  }
}

// How many characters of the offending source line a parse failure shows.
constexpr std::size_t kSourceLineCharacters = 40;

// "<reason>\r\nLine: <n>\r\n<first 40 characters of that line>"
std::string parseFailure(std::string_view body, const pugi::xml_parse_result& result) {
  size_t offset = std::min(static_cast<size_t>(std::max<std::ptrdiff_t>(result.offset, 0)), body.size());
  size_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (body[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  size_t lineEnd = body.find_first_of("\r\n", lineStart);
  std::string_view source = body.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
  return std::string(result.description()) + "\r\nLine: " + std::to_string(line) + "\r\n" +
         std::string(firstCharacters(source, kSourceLineCharacters));
}

bool isWhiteSpace(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Whether an element holds anything but white space between its tags.
bool hasContent(pugi::xml_node element) {
  for (auto child : element.children()) {
    if (child.type() != pugi::node_pcdata || !isWhiteSpace(child.value())) return true;
  }
  return false;
}

// The text of a scalar value: its character data and CDATA sections joined in document order, with
// the references the parser decoded. Nothing when it holds an element, which no scalar value can.
std::optional<std::string> scalarText(pugi::xml_node element) {
  std::string text;
  for (auto child : element.children()) {
    switch (child.type()) {
      case pugi::node_pcdata:
      case pugi::node_cdata:
        text += child.value();
        break;
      case pugi::node_element:
        return std::nullopt;
      default:
        break;
    }
  }
  return text;
}

// Enough bytes for kEchoedCharacters UTF-8 characters.
constexpr std::size_t kBytes = 4 * kEchoedCharacters;

// The start of the markup of an element's children (names, values and text as the parser read
// them), for the fault that echoes a value holding elements. The walk stops as soon as the echo has
// all it can show, however large the value.
std::string markupEcho(pugi::xml_node element) {
  std::string out;
  auto add = [&out](std::string_view text) { out.append(text.substr(0, kBytes - std::min(kBytes, out.size()))); };
  for (pugi::xml_node n = element.first_child(); n && n != element && out.size() < kBytes;) {
    if (n.type() == pugi::node_element) {
      add("<");
      add(n.name());
      for (auto a = n.first_attribute(); a && out.size() < kBytes; a = a.next_attribute()) {
        add(" ");
        add(a.name());
        add("=\"");
        add(a.value());
        add("\"");
      }
      add(n.first_child() ? ">" : "/>");
    } else if (n.type() == pugi::node_cdata) {
      add("<![CDATA[");
      add(n.value());
      add("]]>");
    } else {
      add(n.value());
    }
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != element && !n.next_sibling()) {
      n = n.parent();
      if (n != element) {
        add("</");
        add(n.name());
        add(">");
      }
    }
    if (n != element) n = n.next_sibling();
  }
  return echoed(out);
}

bool isNil(const NamespaceScope& scope, pugi::xml_node element, bool hasHref) {
  auto nil = scope.qualifiedAttribute(element, "nil", {kXsiNs});
  if (!nil) nil = scope.qualifiedAttribute(element, "NULL", {kXsiNs});
  if (nil && isTrue(nil.value())) return true;
  return !hasHref && !hasContent(element);
}

Value clearedValue(const TypeInfo& type) {
  switch (type.kind) {
    case TypeKind::Integer: return Value{std::int32_t{0}};
    case TypeKind::Text: return Value{std::string()};
    default: return Value{};
  }
}

// The value of a parameter element, which the scope stands on.
Value readValue(const pugi::xml_document& doc, const NamespaceScope& scope, pugi::xml_node element, const TypeInfo& type) {
  std::optional<NamespaceScope> targetScope;
  const NamespaceScope* valueScope = &scope;
  pugi::xml_attribute href = element.attribute("href");
  if (href) {
    if (pugi::xml_node target = referencedElement(doc, href.value())) {
      element = target;
      targetScope = scopeAt(target);
      valueScope = &*targetScope;
    }
  }
  const bool nil = isNil(*valueScope, element, static_cast<bool>(href));
  if (type.kind == TypeKind::Record || type.kind == TypeKind::Array) {
    return Value{};  // no operation of this server takes structured arguments
  }
  if (nil) return clearedValue(type);
  std::optional<std::string> text = scalarText(element);
  switch (type.kind) {
    case TypeKind::Integer: {
      if (!text) throw SoapFault("'" + markupEcho(element) + "' is not a valid integer value");
      std::string_view digits = trimmed(*text, kControlsAndBlank);
      auto number = parseWholeNumber(digits);
      if (!number) throw SoapFault("'" + echoed(digits) + "' is not a valid integer value");
      return Value{*number};
    }
    case TypeKind::Text:
      if (!text) throw SoapFault("'" + markupEcho(element) + "' is not a valid string value");
      return Value{std::move(*text)};
    case TypeKind::Variant:
      // A variant that holds elements is a structured value, which no operation of this server takes.
      return text ? Value{std::move(*text)} : Value{};
    case TypeKind::Record:
    case TypeKind::Array:
      break;
  }
  return Value{};
}

// The Header, which the scope stands on.
void checkHeader(NamespaceScope& scope, pugi::xml_node header) {
  for (auto entry : header.children()) {
    if (entry.type() != pugi::node_element) continue;
    InScope inEntry(scope, entry);
    pugi::xml_attribute must = entry.attribute("mustUnderstand");
    if (!must) must = scope.qualifiedAttribute(entry, "mustUnderstand", {kEnvelopeNs});
    if (must && isTrue(must.value())) {
      throw SoapFault("Soap header " + echoed(localName(entry.name())) +
                          " with attribute 'mustUnderstand' set to true was not handled",
                      "MustUnderstand", true);
    }
  }
}

pugi::xml_node firstElementChild(pugi::xml_node node) {
  for (auto child : node.children()) {
    if (child.type() == pugi::node_element) return child;
  }
  return {};
}

}  // namespace

SoapCall readRequest(std::string_view body, const InterfaceEntry& entry, const OperationInfo** named) {
  pugi::xml_document doc;
  // White space between tags is kept, so that a text value made of several parts keeps the blanks
  // between them; an element holding nothing else counts as empty.
  pugi::xml_parse_result parsed =
      doc.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_auto);
  if (!parsed) throw SoapFault(parseFailure(body, parsed));

  pugi::xml_node envelope = doc.document_element();
  if (!envelope || !envelope.first_child()) throw SoapFault("Invalid SOAP request");
  NamespaceScope scope;
  InScope inEnvelope(scope, envelope);
  const char* envelopeNs = scope.resolve(prefixOf(envelope.name()));
  if (localName(envelope.name()) != "Envelope" || envelopeNs == nullptr || std::strcmp(envelopeNs, kEnvelopeNs) != 0) {
    throw SoapFault("Invalid SOAP request");
  }
  pugi::xml_node soapBody;
  for (auto child : envelope.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view name = localName(child.name());
    if (name == "Header") {
      InScope inHeader(scope, child);
      checkHeader(scope, child);
    } else if (name == "Body") {
      if (soapBody) throw SoapFault("Multiple body elements not supported");
      soapBody = child;
      checkEncodingStyle(scope, envelope);
    }
  }
  if (!soapBody) throw SoapFault("Invalid SOAP request");
  InScope inBody(scope, soapBody);

  pugi::xml_node operationElement = firstElementChild(soapBody);
  if (!operationElement) throw SoapFault("The SOAP Body names no operation");
  InScope inOperation(scope, operationElement);
  std::string_view opName = localName(operationElement.name());
  SoapCall call;
  for (const OperationInfo* op : entry.operations) {
    if (equalsIgnoringAsciiCase(op->name, opName)) {
      call.operation = op;
      break;
    }
  }
  if (call.operation == nullptr) {
    throw SoapFault("No method named '" + echoed(opName) + "' is supported by interface '" + entry.name() + "'");
  }
  if (named != nullptr) *named = call.operation;
  checkEncodingStyle(scope, operationElement);

  for (const ParamInfo& param : call.operation->params) {
    call.values.arguments.push_back(clearedValue(*param.type));
    if (param.mode == ParamMode::Out) continue;
    for (auto child : operationElement.children()) {
      if (child.type() != pugi::node_element || !equalsIgnoringAsciiCase(localName(child.name()), param.name)) continue;
      InScope inParameter(scope, child);
      checkEncodingStyle(scope, child);
      call.values.arguments.back() = readValue(doc, scope, child, *param.type);
      break;
    }
  }
  if (call.operation->result != nullptr) call.values.result = clearedValue(*call.operation->result);
  return call;
}

}  // namespace vantel::soap
