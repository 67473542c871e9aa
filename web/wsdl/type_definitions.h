// The XML Schema side of the service descriptions: which types of a port type need a definition
// (records and arrays outside the XML Schema namespaces, in the order met, each followed by the types
// it uses), the prefixes of their namespaces, their qualified names, and their definitions as
// complex types. Every type is looked up in the type registry, which enters it the first time.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contract/contract.h"
#include "web/soap/type_registry.h"
#include "web/wsdl/xml_tree_writer.h"

namespace vantel::wsdl {

// The types that need a definition, in the order they were first added.
class TypeCollection {
 public:
  explicit TypeCollection(soap::TypeRegistry& registry) : registry_(registry) {}

  // Adds the type when it needs a definition, then the types of its fields or its element type.
  void add(const TypeInfo& type);
  // The arguments in order, then the result, of each operation in order.
  void addOperations(const std::vector<const OperationInfo*>& operations);

  const std::vector<soap::TypeEntry>& entries() const { return entries_; }
  // The distinct namespaces of the entries, in order of first appearance.
  std::vector<std::string> namespaces() const;

 private:
  soap::TypeRegistry& registry_;
  std::vector<soap::TypeEntry> entries_;
};

// Prefixes of the namespaces a document declares: the fixed ones, and "ns1", "ns2" ... made on demand.
class NamespacePrefixes {
 public:
  void declare(std::string prefix, std::string ns);
  // The prefix already declared for the namespace, else a new one.
  const std::string& prefixFor(const std::string& ns);
  // The prefixes made by prefixFor, with their namespaces, in order.
  const std::vector<std::pair<std::string, std::string>>& generated() const { return generated_; }

 private:
  std::map<std::string, std::string> byNamespace_;
  std::vector<std::string> inUse_;
  std::vector<std::pair<std::string, std::string>> generated_;
  int counter_ = 0;
};

// "prefix:name" of a type, its namespace's prefix taken from (or made by) the prefixes.
std::string qualifiedName(const TypeInfo& type, soap::TypeRegistry& registry, NamespacePrefixes& prefixes);

// Writes the complex type of a record or array entry. The XML Schema namespace must be bound to "xs"
// and the SOAP encoding namespace to "soapenc" where the definition goes.
void writeTypeDefinition(XmlTreeWriter& w, const soap::TypeEntry& entry, soap::TypeRegistry& registry,
                         NamespacePrefixes& prefixes);

}  // namespace vantel::wsdl
