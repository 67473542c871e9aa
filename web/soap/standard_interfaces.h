// The interfaces the SOAP layer publishes on its own: the inquiry port type it brings along without
// an implementation, and the remote data-provider port types that every service object answers.
// The service objects of this program export no data providers: listing them gives nothing, every
// other call fails with "Provider not exported: <name>".
#pragma once

#include "contract/contract.h"

namespace vantel::soap {

const InterfaceInfo& InquireSoapInfo();
const InterfaceInfo& IAppServerInfo();
const InterfaceInfo& IAppServerSOAPInfo();

// The array of texts of the SOAP layer's own namespace.
const TypeInfo& textArrayType();

inline constexpr const char* kInquireNamespace = "urn:uddi-org:api";
inline constexpr const char* kAppServerNamespace = "urn:Midas-IAppServer";

}  // namespace vantel::soap
