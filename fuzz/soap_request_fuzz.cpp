// Fuzzes the SOAP request reader with the waiter service bound: any envelope either becomes a call
// or a fault, and a call's values can be written back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "service/VantelWebServiceIntf.h"
#include "web/soap/soap_codec.h"

namespace {

const vantel::soap::InterfaceEntry& waiterService() {
  static vantel::soap::InvokableRegistry registry;
  static const vantel::soap::InterfaceEntry entry = [] {
    registry.registerInterface(vantel::IVantelWebServiceInfo());
    return *registry.find("IVantelWebService");
  }();
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantel::soap;
  std::string_view body(reinterpret_cast<const char*>(data), size);
  try {
    SoapCall call = readRequest(body, waiterService());
    // The arguments as read travel back in a response (texts as they came, escaped).
    static TypeRegistry types;
    call.values.result = call.values.arguments.empty() ? vantel::Value{} : call.values.arguments.front();
    writeResponse(waiterService(), *call.operation, call.values, types);
  } catch (const SoapFault& fault) {
    writeFault(fault);
  }
  return 0;
}
