// The SOAP dispatcher: binds a request to a published interface by its SOAPAction or its path,
// has the codec read the call, runs it on a fresh service object, and answers with the response,
// a call-level fault (HTTP 200) or a dispatch-level fault (HTTP 500).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/soap/invokable_registry.h"
#include "web/soap/type_registry.h"

namespace vantel::soap {

inline constexpr const char* kXmlContentType = "text/xml; charset=utf-8";

struct SoapReply {
  int status = 200;
  std::string contentType = kXmlContentType;
  std::string body;
  // For the log and the counts: the operation called (empty when the request named none that
  // exists) and the fault's text when the answer is a fault.
  std::string operation;
  std::optional<std::string> fault;
};

class SoapDispatcher {
 public:
  SoapDispatcher(const InvokableRegistry& interfaces, TypeRegistry& types) : interfaces_(interfaces), types_(types) {}

  // Whether the call that dispatch would make may wait outside the process: the operation it
  // selects says so. A request that selects none is answered with a fault, which only computes.
  bool mayBlock(const std::string& path, const std::string& soapAction, std::string_view body) const;

  // `soapAction` is the request's SOAPAction header as received (quotes and all).
  SoapReply dispatch(const std::string& path, const std::string& soapAction, std::string_view body,
                     std::string_view contentType) const;

 private:
  const InvokableRegistry& interfaces_;
  TypeRegistry& types_;
};

}  // namespace vantel::soap
