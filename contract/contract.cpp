/*
 * Supplies the shared descriptions of the scalar types, reads scalars out of a Value, and checks a
 * flat array's record type before a cell can be added. Each description is a function-local
 * static, so its address stays the same for the life of the program and other descriptions can
 * point to it.
 */
#include "contract/contract.h"

#include <stdexcept>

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

std::int32_t Value::asInteger() const {
  // Nothing is converted: a text "12" gives 0, just as nil does.
  if (const auto* v = std::get_if<std::int32_t>(&data)) return *v;
  return 0;
}

const std::string& Value::asText() const {
  // Static, because the caller receives a reference that must outlive this call.
  static const std::string empty;
  if (const auto* v = std::get_if<std::string>(&data)) return *v;
  return empty;
}

FlatArrayValue::FlatArrayValue(const TypeInfo& arrayType) : type_(&arrayType), fieldCount_(0) {
  const TypeInfo* record = arrayType.kind == TypeKind::Array ? arrayType.element : nullptr;
  // A record without fields is refused too, since size() divides by the field count.
  if (record == nullptr || record->kind != TypeKind::Record || record->fields.empty()) {
    throw std::logic_error("A flat array holds records: " + arrayType.name);
  }
  for (const FieldInfo& field : record->fields) {
    if (field.type->kind != TypeKind::Integer && field.type->kind != TypeKind::Text) {
      throw std::logic_error("A flat array's records hold integers and texts only: " + record->name + "." + field.name);
    }
    kinds_.push_back(field.type->kind);
  }
  fieldCount_ = kinds_.size();
}

void FlatArrayValue::wrongKind() const {
  // expect() runs before a cell is stored, so nextField_ still names the refused field.
  const FieldInfo& field = recordType().fields[nextField_];
  throw std::logic_error("Field " + recordType().name + "." + field.name + " is not of the kind added");
}

}  // namespace vantel
