/*
 * Holds one shared descriptor per scalar type, built on first use, and the readers that fall back
 * to a default.
 */
#include "service/contract.h"

namespace vantel {

const TypeInfo& integerType() {
  static const TypeInfo type{TypeKind::Integer, "int", "", "", {}, nullptr};
  return type;
}

const TypeInfo& textType() {
  static const TypeInfo type{TypeKind::Text, "string", "", "", {}, nullptr};
  return type;
}

const TypeInfo& variantType() {
  static const TypeInfo type{TypeKind::Variant, "anyType", "", "", {}, nullptr};
  return type;
}

// Text is not converted: "12" gives 0.
std::int32_t Value::asInteger() const {
  if (const auto* v = std::get_if<std::int32_t>(&data)) return *v;
  return 0;
}

const std::string& Value::asText() const {
  // Static, because the returned reference must outlive the call.
  static const std::string empty;
  if (const auto* v = std::get_if<std::string>(&data)) return *v;
  return empty;
}

}  // namespace vantel
