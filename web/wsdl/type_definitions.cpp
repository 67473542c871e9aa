/*
 * Collects the record and array types that a set of operations reaches and writes them as XML
 * Schema complex types. The collection walks parameters, results, fields and array elements, while
 * the prefix table gives each namespace one prefix and remembers those it made up. Writing a
 * definition can itself generate prefixes, so the generated list is complete only once the
 * qualified names have been produced.
 */
#include "web/wsdl/type_definitions.h"

#include <algorithm>

#include "web/wsdl/wsdl_namespaces.h"

namespace vantel::wsdl {

void TypeCollection::add(const TypeInfo& type) {
  if (type.kind != TypeKind::Record && type.kind != TypeKind::Array) return;
  for (const auto& e : entries_) {
    if (e.type == &type) return;
  }
  soap::TypeEntry entry = registry_.lookup(type);
  // Types mapped into an XML Schema namespace get no definition here, and their parts are not
  // visited.
  if (soap::isXmlSchemaNamespace(entry.xmlNamespace)) return;
  // Stored before the recursion, so a record that contains an array of itself ends at the address
  // check above instead of recursing forever.
  entries_.push_back(std::move(entry));
  if (type.kind == TypeKind::Record) {
    for (const auto& field : type.fields) add(*field.type);
  } else if (type.element != nullptr) {
    add(*type.element);
  }
}

void TypeCollection::addOperations(const std::vector<const OperationInfo*>& operations) {
  for (const OperationInfo* op : operations) {
    for (const auto& param : op->params) add(*param.type);
    if (op->result != nullptr) add(*op->result);
  }
}

std::vector<std::string> TypeCollection::namespaces() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) {
    if (std::find(out.begin(), out.end(), e.xmlNamespace) == out.end()) out.push_back(e.xmlNamespace);
  }
  return out;
}

void NamespacePrefixes::declare(std::string prefix, std::string ns) {
  // Copied first because the next line moves the prefix away. If the namespace already has a
  // prefix, emplace keeps the old one and the new one is merely reserved.
  inUse_.push_back(prefix);
  byNamespace_.emplace(std::move(ns), std::move(prefix));
}

const std::string& NamespacePrefixes::prefixFor(const std::string& ns) {
  if (auto found = byNamespace_.find(ns); found != byNamespace_.end()) return found->second;
  std::string prefix;
  // Passes over prefixes already declared: if "ns1" is taken, the next try is "ns2".
  do {
    prefix = "ns" + std::to_string(++counter_);
  } while (std::find(inUse_.begin(), inUse_.end(), prefix) != inUse_.end());
  generated_.emplace_back(prefix, ns);
  declare(prefix, ns);
  // Returns the table's own string, since a reference to the local prefix would dangle.
  return byNamespace_.at(ns);
}

std::string qualifiedName(const TypeInfo& type, soap::TypeRegistry& registry, NamespacePrefixes& prefixes) {
  soap::TypeEntry entry = registry.lookup(type);
  return prefixes.prefixFor(entry.xmlNamespace) + ":" + entry.xmlName;
}

void writeTypeDefinition(XmlTreeWriter& w, const soap::TypeEntry& entry, soap::TypeRegistry& registry,
                         NamespacePrefixes& prefixes) {
  const TypeInfo& type = *entry.type;
  w.open("xs:complexType");
  w.attribute("name", entry.xmlName);
  if (type.kind == TypeKind::Record) {
    w.open("xs:sequence");
    for (const auto& field : type.fields) {
      w.open("xs:element");
      w.attribute("name", field.name);
      w.attribute("type", qualifiedName(*field.type, registry, prefixes));
      w.close();
    }
    w.close();
  } else {
    w.open("xs:complexContent");
    w.open("xs:restriction");
    w.attribute("base", "soapenc:Array");
    w.open("xs:sequence");
    w.close();
    w.open("xs:attribute");
    w.attribute("ref", "soapenc:arrayType");
    // An element type named "ns1:Item" gives "ns1:Item[]"; the array must have its element type
    // set, as it is dereferenced here.
    w.attribute("n1:arrayType", qualifiedName(*type.element, registry, prefixes) + "[]");
    // XML gives attribute order no meaning, so n1 may be declared after its use on the same
    // element.
    w.attribute("xmlns:n1", kWsdlNs);
    w.close();
    w.close();
    w.close();
  }
  w.close();
}

}  // namespace vantel::wsdl
