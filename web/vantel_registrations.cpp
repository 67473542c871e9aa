/*
 * Fills an invokable registry with the interfaces, default SOAP actions and implementing classes
 * that this server offers. The descriptors built here are function-local statics, made on first
 * use and then kept at one address. The data module's class is registered through an extended
 * descriptor, which also names the data-provider interfaces it answers.
 */
#include "web/vantel_registrations.h"

#include "service/VantelSOAPDataModule.h"
#include "web/soap/soap_namespaces.h"
#include "web/soap/standard_interfaces.h"
#include "web/wsdl/wsdl_publish_service.h"

namespace vantel {
namespace {

// The service object's class as registered: it answers the waiter service and, through the SOAP
// layer's data-provider operations, the three data-provider interfaces.
const ClassInfo& dataModuleClass() {
  static const ClassInfo info = [] {
    // Works on a copy, so the descriptor behind TVantelSOAPDataModuleClass() keeps its own GUID
    // list.
    ClassInfo c = TVantelSOAPDataModuleClass();
    c.interfaceGuids.push_back(soap::IAppServerInfo().guid);
    c.interfaceGuids.push_back(soap::IAppServerSOAPInfo().guid);
    c.interfaceGuids.push_back(IVantelSOAPDataModuleInfo().guid);
    return c;
  }();
  return info;
}

}  // namespace

const InterfaceInfo& IVantelSOAPDataModuleInfo() {
  static const InterfaceInfo info{"IVantelSOAPDataModule", "_VantelSOAPDataModule",
                                  "{0B6E3A9D-2C7F-4D18-B5A4-E1F9C3D7A205}", &soap::IAppServerSOAPInfo(), {}};
  return info;
}

void registerPublishedInterfaces(soap::InvokableRegistry& r) {
  using soap::InterfaceOptions;
  using soap::InterfaceStyle;
  // The order of these calls shows on the service pages: publishedPortTypes keeps it for
  // interfaces with an implementing class and moves only IWSDLPublish to the end.
  r.registerInterface(soap::InquireSoapInfo(), InterfaceOptions{soap::kInquireNamespace, "", InterfaceStyle::Document});
  r.registerDefaultSoapAction("InquireSoap", "");
  r.registerInterface(wsdl::IWSDLPublishInfo(), InterfaceOptions{soap::kPlatformTypesNs, wsdl::kPublishDocumentation, InterfaceStyle::Rpc});
  // The explicit std::string makes "+" join text, giving the namespace followed by
  // "-IWSDLPublish".
  r.registerDefaultSoapAction("IWSDLPublish", std::string(soap::kPlatformTypesNs) + "-IWSDLPublish");
  r.registerClass(wsdl::WSDLPublishServiceClass());
  r.registerInterface(IVantelWebServiceInfo());
  r.registerInterface(soap::IAppServerInfo(), InterfaceOptions{soap::kAppServerNamespace, "", InterfaceStyle::Rpc});
  r.registerInterface(soap::IAppServerSOAPInfo(), InterfaceOptions{soap::kPlatformTypesNs, "", InterfaceStyle::Rpc});
  r.registerDefaultSoapAction("IAppServerSOAP", std::string(soap::kPlatformTypesNs) + "-IAppServerSOAP");
  r.registerClass(dataModuleClass());
  r.registerInterface(IVantelSOAPDataModuleInfo());
}

}  // namespace vantel
