// The registry of published interfaces and of the classes that implement them, in registration
// order, under one lock. Filled at start-up; read by dispatch, the WSDL documents and the pages.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "contract/contract.h"

namespace vantel::soap {

enum class InterfaceStyle { Rpc, Document };

struct InterfaceOptions {
  std::string xmlNamespace;  // empty: "urn:" + unit + "-" + interface name
  std::string documentation;
  InterfaceStyle style = InterfaceStyle::Rpc;
};

struct InterfaceEntry {
  const InterfaceInfo* info = nullptr;
  std::string xmlNamespace;
  bool namespaceGiven = false;
  std::optional<std::string> defaultSoapAction;  // a registered "" differs from none
  InterfaceStyle style = InterfaceStyle::Rpc;
  std::string documentation;
  const ClassInfo* implementation = nullptr;
  std::vector<const OperationInfo*> operations;  // inherited first, then its own, in slot order

  const std::string& name() const { return info->name; }
  // The SOAPAction advertised for one of its operations.
  std::string soapActionOf(const std::string& operation) const;
};

class InvokableRegistry {
 public:
  static InvokableRegistry& global();

  // Registering an interface or class that is already present does nothing.
  void registerInterface(const InterfaceInfo& info, const InterfaceOptions& options = {});
  void registerDefaultSoapAction(const std::string& interfaceName, const std::string& action);
  void registerClass(const ClassInfo& info);

  std::vector<InterfaceEntry> interfaces() const;
  // The first entry, in registration order, that the predicate accepts.
  std::optional<InterfaceEntry> findFirst(const std::function<bool(const InterfaceEntry&)>& accepts) const;
  // The entry whose interface name matches, ignoring case.
  std::optional<InterfaceEntry> find(const std::string& interfaceName) const;

 private:
  mutable std::mutex mutex_;
  std::vector<InterfaceEntry> interfaces_;
  std::vector<const ClassInfo*> classes_;
};

}  // namespace vantel::soap
