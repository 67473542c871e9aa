/*
 * Builds the descriptions of the built-in port types as tables of operations, each with its
 * parameters, result type and a handler. The two data-provider interfaces come from one builder
 * and differ in the name prefix and in how they return the list of provider names. Each
 * description is a function-local static, built on the first call and then shared, so callers may
 * keep references to it.
 */
#include "web/soap/standard_interfaces.h"

#include <memory>
#include <stdexcept>

#include "web/soap/soap_namespaces.h"
#include "web/soap/text_rules.h"

namespace vantel::soap {
namespace {

// Relies on the provider name being the first parameter of each operation that uses it; at(0)
// throws if there are no arguments. The name is cut to 64 characters before it enters the message.
[[noreturn]] void providerNotExported(const CallValues& call) {
  throw std::runtime_error("Provider not exported: " + echoed(call.arguments.at(0).asText()));
}

// Keeps the address of the type, not a copy, so the type must live as long as the description.
ParamInfo param(const char* name, const TypeInfo& type, ParamMode mode) { return ParamInfo{name, &type, mode}; }

// The seven data-provider operations with the given prefix ("AS_" or "SAS_").
std::vector<OperationInfo> dataProviderOperations(const std::string& prefix, const TypeInfo& providerNamesType,
                                                  bool namesAsArray) {
  const TypeInfo& text = textType();
  const TypeInfo& integer = integerType();
  const TypeInfo& variant = variantType();
  // Shared by six of the operations. It captures nothing, so it can be copied freely into the
  // table.
  auto fail = [](ServiceObject&, CallValues& c) { providerNotExported(c); };
  std::vector<OperationInfo> ops;
  ops.push_back({prefix + "ApplyUpdates",
                 {param("ProviderName", text, ParamMode::Const), param("Delta", variant, ParamMode::Const),
                  param("MaxErrors", integer, ParamMode::In), param("ErrorCount", integer, ParamMode::Out),
                  param("OwnerData", variant, ParamMode::Var)},
                 &variant, fail});
  ops.push_back({prefix + "GetRecords",
                 {param("ProviderName", text, ParamMode::Const), param("Count", integer, ParamMode::In),
                  param("RecsOut", integer, ParamMode::Out), param("Options", integer, ParamMode::In),
                  param("CommandText", text, ParamMode::Const), param("Params", variant, ParamMode::Var),
                  param("OwnerData", variant, ParamMode::Var)},
                 &variant, fail});
  ops.push_back({prefix + "DataRequest",
                 {param("ProviderName", text, ParamMode::Const), param("Data", variant, ParamMode::Const)},
                 &variant, fail});
  // The one operation that succeeds, and it takes no arguments. The flag is captured by value
  // because the handler runs long after this function has returned. It has to agree with the
  // result type passed in: true with the text array, false with the variant.
  ops.push_back({prefix + "GetProviderNames", {}, &providerNamesType, [namesAsArray](ServiceObject&, CallValues& c) {
                   if (namesAsArray) {
                     auto names = std::make_shared<ArrayValue>();
                     // The empty array has no elements to tell its type from, so the type is set
                     // explicitly.
                     names->type = &textArrayType();
                     c.result = Value{names};
                   } else {
                     c.result = Value{};  // a null variant
                   }
                 }});
  ops.push_back({prefix + "GetParams",
                 {param("ProviderName", text, ParamMode::Const), param("OwnerData", variant, ParamMode::Var)},
                 &variant, fail});
  ops.push_back({prefix + "RowRequest",
                 {param("ProviderName", text, ParamMode::Const), param("Row", variant, ParamMode::Const),
                  param("RequestType", integer, ParamMode::In), param("OwnerData", variant, ParamMode::Var)},
                 &variant, fail});
  // The null result type marks an operation without a return value.
  ops.push_back({prefix + "Execute",
                 {param("ProviderName", text, ParamMode::Const), param("CommandText", text, ParamMode::Const),
                  param("Params", variant, ParamMode::Var), param("OwnerData", variant, ParamMode::Var)},
                 nullptr, fail});
  return ops;
}

}  // namespace

// One instance for the whole program: the type registry recognises a type by its address, so a
// second copy would get an entry of its own.
const TypeInfo& textArrayType() {
  static const TypeInfo type{TypeKind::Array, "ArrayOfString", "", kPlatformTypesNs, {}, &textType()};
  return type;
}

const InterfaceInfo& InquireSoapInfo() {
  static const InterfaceInfo info{"InquireSoap", "inquire_v1", "{5A3B1F9E-0C1D-4E8B-9B7A-2E6F4D1C8A01}", nullptr, {}};
  return info;
}

const InterfaceInfo& IAppServerInfo() {
  // The prefix gives names such as "AS_GetRecords"; the provider names come back as a null
  // variant.
  static const InterfaceInfo info{"IAppServer", "DataProvider", "{8E2D6C41-7F3A-4B9D-A5E0-13C7B2F9D402}", nullptr,
                                  dataProviderOperations("AS_", variantType(), false)};
  return info;
}

const InterfaceInfo& IAppServerSOAPInfo() {
  static const InterfaceInfo info{"IAppServerSOAP", "DataProvider", "{3C9F0A57-D1E4-4A62-8F3B-6B2A9E7C5D03}", nullptr,
                                  dataProviderOperations("SAS_", textArrayType(), true)};
  return info;
}

}  // namespace vantel::soap
