// Reading a request envelope. pugixml does not resolve namespaces, so prefixes are resolved here
// against the xmlns declarations in scope.
#include <pugixml.hpp>

#include <cstring>
#include <sstream>
#include <unordered_map>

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

// The namespace bound to a prefix at a node ("" for the default namespace; nullptr when unbound).
const char* resolvePrefix(pugi::xml_node node, std::string_view prefix) {
  std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  for (; node; node = node.parent()) {
    if (node.type() != pugi::node_element) continue;
    if (auto a = node.attribute(attr.c_str())) return a.value();
  }
  return prefix.empty() ? "" : nullptr;
}

bool inNamespace(pugi::xml_node element, const char* ns) {
  const char* resolved = resolvePrefix(element, prefixOf(element.name()));
  return resolved != nullptr && std::strcmp(resolved, ns) == 0;
}

// An attribute with the given local name whose prefix is bound to one of the namespaces.
pugi::xml_attribute qualifiedAttribute(pugi::xml_node element, std::string_view local,
                                       std::initializer_list<const char*> namespaces) {
  for (auto a : element.attributes()) {
    std::string_view prefix = prefixOf(a.name());
    if (prefix.empty() || prefix == "xmlns" || localName(a.name()) != local) continue;
    const char* ns = resolvePrefix(element, prefix);
    if (ns == nullptr) continue;
    for (const char* wanted : namespaces) {
      if (std::strcmp(ns, wanted) == 0) return a;
    }
  }
  return {};
}

bool isTrue(const char* value) { return equalsIgnoringCase(value, "1") || equalsIgnoringCase(value, "true"); }

void checkEncodingStyle(pugi::xml_node element) {
  if (auto style = qualifiedAttribute(element, "encodingStyle", {kEnvelopeNs})) {
    if (std::strcmp(style.value(), kEncodingNs) != 0) {
      throw SoapFault(std::string("Unsupported SOAP encodingStyle ") + style.value());
    }
  }
}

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
  // Forty characters, not bytes: stop before the 41st character starts.
  size_t end = 0;
  for (int chars = 0; end < source.size() && chars < 40; ++chars) {
    ++end;
    while (end < source.size() && (static_cast<unsigned char>(source[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(result.description()) + "\r\nLine: " + std::to_string(line) + "\r\n" + std::string(source.substr(0, end));
}

std::string elementText(pugi::xml_node element) {
  pugi::xml_node first = element.first_child();
  if (first && !first.next_sibling() && first.type() == pugi::node_pcdata) return first.value();
  std::ostringstream markup;
  for (auto child : element.children()) child.print(markup, "", pugi::format_raw);
  return markup.str();
}

bool isNil(pugi::xml_node element, bool hasHref) {
  auto nil = qualifiedAttribute(element, "nil", {kXsiNs});
  if (!nil) nil = qualifiedAttribute(element, "NULL", {kXsiNs});
  if (nil && isTrue(nil.value())) return true;
  return !element.first_child() && !hasHref;
}

Value readValue(pugi::xml_node element, const TypeInfo& type,
                const std::unordered_map<std::string, pugi::xml_node>& ids) {
  pugi::xml_attribute href = element.attribute("href");
  if (href) {
    if (auto target = ids.find(href.value()); target != ids.end()) element = target->second;
  }
  bool nil = isNil(element, static_cast<bool>(href));
  switch (type.kind) {
    case TypeKind::Integer: {
      std::string text = nil ? "0" : std::string(trimControls(elementText(element)));
      auto number = parseWholeNumber(text);
      if (!number) throw SoapFault("'" + text + "' is not a valid integer value");
      return Value{*number};
    }
    case TypeKind::Text:
      return Value{nil ? std::string() : elementText(element)};
    case TypeKind::Variant:
      return nil ? Value{} : Value{elementText(element)};
    case TypeKind::Record:
    case TypeKind::Array:
      return Value{};  // no operation of this server takes structured arguments
  }
  return Value{};
}

Value clearedValue(const TypeInfo& type) {
  switch (type.kind) {
    case TypeKind::Integer: return Value{std::int32_t{0}};
    case TypeKind::Text: return Value{std::string()};
    default: return Value{};
  }
}

void checkHeader(pugi::xml_node header) {
  for (auto entry : header.children()) {
    if (entry.type() != pugi::node_element) continue;
    pugi::xml_attribute must = entry.attribute("mustUnderstand");
    if (!must) must = qualifiedAttribute(entry, "mustUnderstand", {kEnvelopeNs});
    if (must && isTrue(must.value())) {
      throw SoapFault("Soap header " + std::string(localName(entry.name())) +
                          " with attribute 'mustUnderstand' set to true was not handled",
                      "MustUnderstand", true);
    }
  }
}

}  // namespace

SoapCall readRequest(std::string_view body, const InterfaceEntry& entry) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) throw SoapFault(parseFailure(body, parsed));

  std::unordered_map<std::string, pugi::xml_node> ids;
  for (pugi::xml_node n = doc.first_child(); n;) {
    if (n.type() == pugi::node_element) {
      if (auto id = n.attribute("id")) ids.emplace("#" + std::string(id.value()), n);
    }
    if (n.first_child()) {
      n = n.first_child();
    } else {
      while (n && !n.next_sibling()) n = n.parent();
      if (n) n = n.next_sibling();
    }
  }

  pugi::xml_node envelope = doc.document_element();
  if (!envelope || localName(envelope.name()) != "Envelope" || !inNamespace(envelope, kEnvelopeNs) ||
      !envelope.first_child()) {
    throw SoapFault("Invalid SOAP request");
  }
  pugi::xml_node soapBody;
  for (auto child : envelope.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view name = localName(child.name());
    if (name == "Header") {
      checkHeader(child);
    } else if (name == "Body") {
      if (soapBody) throw SoapFault("Multiple body elements not supported");
      soapBody = child;
      checkEncodingStyle(envelope);
    }
  }
  if (!soapBody) throw SoapFault("Invalid SOAP request");

  pugi::xml_node operationElement;
  for (auto child : soapBody.children()) {
    if (child.type() == pugi::node_element) {
      operationElement = child;
      break;
    }
  }
  if (!operationElement) throw SoapFault("The SOAP Body names no operation");
  std::string_view opName = localName(operationElement.name());
  SoapCall call;
  for (const OperationInfo* op : entry.operations) {
    if (equalsIgnoringCase(op->name, opName)) {
      call.operation = op;
      break;
    }
  }
  if (call.operation == nullptr) {
    throw SoapFault("No method named '" + std::string(opName) + "' is supported by interface '" + entry.name() + "'");
  }
  checkEncodingStyle(operationElement);

  for (const ParamInfo& param : call.operation->params) {
    call.values.arguments.push_back(clearedValue(*param.type));
    if (param.mode == ParamMode::Out) continue;
    for (auto child : operationElement.children()) {
      if (child.type() != pugi::node_element || !equalsIgnoringCase(localName(child.name()), param.name)) continue;
      checkEncodingStyle(child);
      call.values.arguments.back() = readValue(child, *param.type, ids);
      break;
    }
  }
  if (call.operation->result != nullptr) call.values.result = clearedValue(*call.operation->result);
  return call;
}

}  // namespace vantel::soap
