/*
 * Carries one request through three stages: bind chooses the interface entry, readRequest chooses
 * the operation from the body, and invoke runs it on an object made for this call. The stage that
 * fails decides which kind of fault is written. mayBlock repeats the first two stages without
 * invoking, so its answer concerns the same operation that dispatch would run.
 */
#include "web/soap/soap_dispatcher.h"

#include <memory>
#include <optional>

#include "web/soap/soap_codec.h"
#include "web/soap/text_rules.h"

namespace vantel::soap {
namespace {

// Not derived from std::exception, so dispatch has to catch it by its own type around bind.
struct BindingFailure {
  std::string message;
};

std::string cutAtHash(std::string text) {
  if (auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
  return text;
}

InterfaceEntry bind(const InvokableRegistry& registry, const std::string& path, const std::string& action) {
  std::optional<InterfaceEntry> found;
  // A header holding just a pair of quotes counts as absent, and the path decides instead.
  bool byAction = !action.empty() && action != "\"\"";
  if (byAction) {
    std::string a = action;
    if (a.front() == '"') a.erase(0, 1);
    if (!a.empty() && a.back() == '"') a.pop_back();
    a = cutAtHash(a);
    // Both sides lose their "#" part, so "urn:A-IFoo#Get" matches the namespace "urn:A-IFoo"
    // whatever the operation. An entry with a default action is compared by that alone, and the
    // first registered match wins.
    found = registry.findFirst([&](const InterfaceEntry& e) {
      return cutAtHash(e.defaultSoapAction ? *e.defaultSoapAction : e.xmlNamespace) == a;
    });
    if (!found) throw BindingFailure{"No interface  registered for soap action '" + echoed(action) + "'"};
  } else {
    // "/soap/IFoo" looks up "IFoo"; a path without a slash is looked up whole.
    auto slash = path.rfind('/');
    found = registry.find(slash == std::string::npos ? path : path.substr(slash + 1));
    if (!found) throw BindingFailure{"No interface  registered for URL '" + echoed(path) + "'"};
  }
  if (found->implementation == nullptr) {
    throw BindingFailure{"No invokable class registered that implements interface " + found->info->unitName + "." +
                         found->name() + " of (soap action/path) " + echoed(byAction ? action : path)};
  }
  return *found;
}

}  // namespace

bool SoapDispatcher::mayBlock(const std::string& path, const std::string& soapAction, std::string_view body) const {
  try {
    // The operation pointer leads into the registered InterfaceInfo, not into the temporary entry.
    return readRequest(body, bind(interfaces_, path, soapAction)).operation->mayBlock;
  } catch (...) {
    return false;  // answered with a fault (a binding failure, a malformed call)
  }
}

SoapReply SoapDispatcher::dispatch(const std::string& path, const std::string& soapAction, std::string_view body,
                                   std::string_view contentType) const {
  auto faultReply = [](int status, std::string body, std::string text, std::string operation = {}) {
    return SoapReply{status, kXmlContentType, std::move(body), std::move(operation), std::move(text)};
  };
  if (contentType.substr(0, 17) == "multipart/related") {
    SoapFault fault("SOAP attachments (multipart/related) are not supported");
    return faultReply(200, writeFault(fault), fault.what());
  }
  InterfaceEntry entry;
  try {
    entry = bind(interfaces_, path, soapAction);
  } catch (const BindingFailure& failure) {
    return faultReply(500, writeDispatchFault(failure.message), failure.message);
  }

  std::string operation;
  try {
    try {
      // readRequest sets this before it reads the arguments, so a fault in a bad argument still
      // reports its operation.
      const OperationInfo* named = nullptr;
      SoapCall call = [&] {
        try {
          return readRequest(body, entry, &named);
        } catch (...) {
          if (named != nullptr) operation = named->name;
          throw;
        }
      }();
      operation = call.operation->name;
      {
        const ClassInfo& cls = *entry.implementation;
        // The factory takes precedence over construct; a null result from the chosen one becomes a
        // fault.
        std::unique_ptr<ServiceObject> service = cls.factory ? cls.factory() : cls.construct ? cls.construct() : nullptr;
        if (!service) throw SoapFault("No class registered for invokable interface " + entry.name());
        call.operation->invoke(*service, call.values);
      }  // the service object is gone before the response is written
      return {200, kXmlContentType, writeResponse(entry, *call.operation, call.values, types_), operation, {}};
    } catch (const SoapFault& fault) {
      return faultReply(200, writeFault(fault), fault.what(), operation);
    } catch (const std::exception& e) {
      // Failures of the operation and of writeResponse both end here. An exception thrown while
      // writing this fault passes to the outer handler, since sibling handlers do not catch it.
      return faultReply(200, writeFault(SoapFault(e.what())), e.what(), operation);
    }
  } catch (const std::exception& e) {  // writing the fault failed in turn
    return faultReply(500, writeDispatchFault(e.what()), e.what(), operation);
  }
}

}  // namespace vantel::soap
