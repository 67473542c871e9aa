/*
 * Resolves qualified names by climbing from a node through its ancestors, and filters a node's
 * children down to its elements.
 */
#include "tests/web/wsdl/xml_reading.h"

namespace vantel::wsdl::test {

std::string expandedName(pugi::xml_node at, const std::string& qualifiedName) {
  auto colon = qualifiedName.find(':');
  std::string prefix = colon == std::string::npos ? "" : qualifiedName.substr(0, colon);
  std::string local = colon == std::string::npos ? qualifiedName : qualifiedName.substr(colon + 1);
  std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  // Starts at the node itself, so the nearest declaration wins over an outer one for the same
  // prefix.
  for (pugi::xml_node n = at; n; n = n.parent()) {
    if (pugi::xml_attribute a = n.attribute(declaration.c_str())) return "{" + std::string(a.value()) + "}" + local;
  }
  // An unprefixed name without a default namespace is in no namespace, hence "{}".
  return prefix.empty() ? "{}" + local : "{?" + prefix + "}" + local;
}

std::string expandedName(pugi::xml_node element) { return expandedName(element, element.name()); }

std::vector<pugi::xml_node> elements(pugi::xml_node parent) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node n : parent.children()) {
    if (n.type() == pugi::node_element) out.push_back(n);
  }
  return out;
}

}  // namespace vantel::wsdl::test
