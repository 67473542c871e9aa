// Reading the generated documents back in the tests: parsing with pugixml, resolving a prefix or a
// qualified name where it stands, and the element children of a node.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace vantel::wsdl::test {

// "{namespace}local" for a qualified name (an element's own name, or a value such as "ns1:TTable"),
// resolved by the declarations in scope at the node; "{?prefix}local" when the prefix is unbound.
std::string expandedName(pugi::xml_node at, const std::string& qualifiedName);
std::string expandedName(pugi::xml_node element);

// The element children of a node, in order.
std::vector<pugi::xml_node> elements(pugi::xml_node parent);

}  // namespace vantel::wsdl::test
