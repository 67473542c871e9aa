/*
 * Maps native types to XML names by a linear search over entries compared by address, so equal
 * names in two descriptions do not make them one type.
 */
#include "web/soap/type_registry.h"

#include "web/soap/soap_namespaces.h"

namespace vantel::soap {

TypeRegistry& TypeRegistry::global() {
  static TypeRegistry registry;
  return registry;
}

TypeRegistry::TypeRegistry() {
  for (const TypeInfo* t : {&integerType(), &textType(), &variantType()}) {
    entries_.push_back(TypeEntry{t, kXsdNs, t->name});
  }
}

// Search and insertion share one lock, so two threads cannot enter a type twice. Returns a copy
// because a later push_back may move the entries.
TypeEntry TypeRegistry::lookup(const TypeInfo& type) {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_) {
    if (e.type == &type) return e;
  }
  std::string ns = !type.xmlNamespace.empty() ? type.xmlNamespace : "urn:" + type.unitName;
  entries_.push_back(TypeEntry{&type, ns, type.name});
  return entries_.back();
}

std::vector<TypeEntry> TypeRegistry::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

bool isXmlSchemaNamespace(const std::string& ns) { return ns == kXsdNs || ns == kXsdNs1999 || ns == kXsdNs2000; }

}  // namespace vantel::soap
