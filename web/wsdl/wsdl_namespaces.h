// The namespaces of the service descriptions: WSDL 1.1 with its SOAP and MIME bindings, the SOAP
// over HTTP transport, and WS-Inspection 1.0.
#pragma once

namespace vantel::wsdl {

inline constexpr const char* kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr const char* kWsdlSoapNs = "http://schemas.xmlsoap.org/wsdl/soap/";
inline constexpr const char* kWsdlMimeNs = "http://schemas.xmlsoap.org/wsdl/mime/";
inline constexpr const char* kSoapHttpTransport = "http://schemas.xmlsoap.org/soap/http";
inline constexpr const char* kInspectionNs = "http://schemas.xmlsoap.org/ws/2001/10/inspection/";

}  // namespace vantel::wsdl
