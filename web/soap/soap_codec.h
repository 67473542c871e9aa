// The SOAP 1.1 message codec (rpc style, SOAP encoding): reading a request envelope into an
// operation and its argument values, and writing the response envelope, the call-level fault and
// the dispatch-level fault. Pure functions over text and values.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "contract/contract.h"
#include "web/soap/invokable_registry.h"
#include "web/soap/type_registry.h"

namespace vantel::soap {

// A failure that becomes a call-level fault with the given fault code ("Server" for every
// failure but a header that had to be understood).
struct SoapFault : std::runtime_error {
  SoapFault(const std::string& message, std::string code = "Server", bool remote = false)
      : std::runtime_error(message), faultCode(std::move(code)), remoteException(remote) {}
  std::string faultCode;
  bool remoteException;
};

struct SoapCall {
  const OperationInfo* operation = nullptr;
  CallValues values;  // one cleared slot per parameter, filled from the request
};

// Reads a request envelope for the bound interface; throws SoapFault. `named`, when given, is set to
// the operation as soon as the envelope names one, so that a fault in its values can be told by it.
SoapCall readRequest(std::string_view body, const InterfaceEntry& entry, const OperationInfo** named = nullptr);

// The response envelope of a finished call.
std::string writeResponse(const InterfaceEntry& entry, const OperationInfo& operation, const CallValues& values,
                          TypeRegistry& types);

// The call-level fault envelope.
std::string writeFault(const SoapFault& fault);

// The fixed fault document of a request that could not be bound to an interface.
std::string writeDispatchFault(const std::string& message);

}  // namespace vantel::soap
