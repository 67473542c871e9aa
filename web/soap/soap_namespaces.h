// The namespaces the SOAP layer speaks, and the one URI of its own for its port types and types.
#pragma once

namespace vantel::soap {

inline constexpr const char* kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* kEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char* kXsdNs = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char* kXsiNs1999 = "http://www.w3.org/1999/XMLSchema-instance";
inline constexpr const char* kXsiNs2000 = "http://www.w3.org/2000/10/XMLSchema-instance";
inline constexpr const char* kXsdNs1999 = "http://www.w3.org/1999/XMLSchema";
inline constexpr const char* kXsdNs2000 = "http://www.w3.org/2000/10/XMLSchema";

// The SOAP layer's own types namespace: its publishing and data-provider port types and their types.
inline constexpr const char* kPlatformTypesNs = "urn:vantel-soap:types";

// Where the remote-exception type of a MustUnderstand fault lives.
inline constexpr const char* kInvokeRegistryNs = "urn:InvokeRegistry";

}  // namespace vantel::soap
