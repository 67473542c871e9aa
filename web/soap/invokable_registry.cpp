/*
 * Joins interface descriptions to implementing classes by GUID, whichever side is registered
 * first: each registration looks through what the other side has stored. Entries and the class
 * list hold pointers to the callers' descriptions, which must outlive the registry. Lookups return
 * copies, so callers read them without the lock, and later registrations do not show in them.
 */
#include "web/soap/invokable_registry.h"

#include <algorithm>

#include "base/ascii_text.h"
#include "web/soap/text_rules.h"

namespace vantel::soap {
namespace {

bool implementsInterface(const ClassInfo& c, const InterfaceInfo& i) {
  return std::find(c.interfaceGuids.begin(), c.interfaceGuids.end(), i.guid) != c.interfaceGuids.end();
}

void collectOperations(const InterfaceInfo& info, std::vector<const OperationInfo*>& out) {
  if (info.base != nullptr) collectOperations(*info.base, out);
  for (const auto& op : info.operations) out.push_back(&op);
}

}  // namespace

// With no default, namespace "urn:A-IFoo" and operation "Get" give "urn:A-IFoo#Get". A default
// without the placeholder is returned unchanged.
std::string InterfaceEntry::soapActionOf(const std::string& operation) const {
  if (!defaultSoapAction) return xmlNamespace + "#" + operation;
  std::string action = *defaultSoapAction;
  static const std::string placeholder = "%operationName%";
  if (auto at = action.find(placeholder); at != std::string::npos) action.replace(at, placeholder.size(), operation);
  return action;
}

InvokableRegistry& InvokableRegistry::global() {
  static InvokableRegistry registry;
  return registry;
}

void InvokableRegistry::registerInterface(const InterfaceInfo& info, const InterfaceOptions& options) {
  std::lock_guard lock(mutex_);
  // Identity is the address, not the name or GUID. A repeat keeps the first options.
  for (const auto& e : interfaces_) {
    if (e.info == &info) return;
  }
  InterfaceEntry entry;
  entry.info = &info;
  entry.namespaceGiven = !options.xmlNamespace.empty();
  entry.xmlNamespace = entry.namespaceGiven ? options.xmlNamespace : "urn:" + info.unitName + "-" + info.name;
  entry.style = options.style;
  entry.documentation = options.documentation;
  collectOperations(info, entry.operations);
  // The first matching class in registration order wins, and registerClass never replaces it.
  for (const ClassInfo* c : classes_) {
    if (implementsInterface(*c, info)) {
      entry.implementation = c;
      break;
    }
  }
  interfaces_.push_back(std::move(entry));
}

void InvokableRegistry::registerDefaultSoapAction(const std::string& interfaceName, const std::string& action) {
  std::lock_guard lock(mutex_);
  // Only entries already present are changed, so the interface must be registered first. Unlike
  // find, this match is case-sensitive.
  for (auto& e : interfaces_) {
    if (e.name() == interfaceName) e.defaultSoapAction = action;
  }
}

void InvokableRegistry::registerClass(const ClassInfo& info) {
  std::lock_guard lock(mutex_);
  if (std::find(classes_.begin(), classes_.end(), &info) != classes_.end()) return;
  classes_.push_back(&info);
  for (auto& e : interfaces_) {
    if (e.implementation == nullptr && implementsInterface(info, *e.info)) e.implementation = &info;
  }
}

std::vector<InterfaceEntry> InvokableRegistry::interfaces() const {
  std::lock_guard lock(mutex_);
  return interfaces_;
}

std::optional<InterfaceEntry> InvokableRegistry::findFirst(
    const std::function<bool(const InterfaceEntry&)>& accepts) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : interfaces_) {
    // The predicate runs with the non-recursive mutex held, so it must not call back into this
    // registry.
    if (accepts(e)) return e;
  }
  return std::nullopt;
}

std::optional<InterfaceEntry> InvokableRegistry::find(const std::string& interfaceName) const {
  return findFirst([&](const InterfaceEntry& e) { return equalsIgnoringAsciiCase(e.name(), interfaceName); });
}

}  // namespace vantel::soap
