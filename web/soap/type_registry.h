// The registry of the types that travel in messages: each native type with its XML namespace and
// XML name. The XML Schema built-ins are there from the start; a record or array type is entered
// the first time it is looked up ("urn:" + its declaring unit, its own name) and stays. Shared by
// all requests under one lock.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "contract/contract.h"

namespace vantel::soap {

struct TypeEntry {
  const TypeInfo* type = nullptr;
  std::string xmlNamespace;
  std::string xmlName;
};

class TypeRegistry {
 public:
  static TypeRegistry& global();
  TypeRegistry();

  // The entry of a type, registering it when it is met for the first time.
  TypeEntry lookup(const TypeInfo& type);
  // Every entry in registration order.
  std::vector<TypeEntry> entries() const;

 private:
  mutable std::mutex mutex_;
  std::vector<TypeEntry> entries_;
};

bool isXmlSchemaNamespace(const std::string& ns);

}  // namespace vantel::soap
