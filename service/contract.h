// The contract of a published service as data: types (integer, text, records with ordered fields,
// arrays), values of those types, operations with their parameters and an invoker, interfaces and
// the classes that implement them. The SOAP codec, the dispatcher and the WSDL generator walk these
// descriptions; they never see the C++ types of a particular service.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vantel {

enum class TypeKind { Integer, Text, Variant, Record, Array };

struct TypeInfo;

struct FieldInfo {
  std::string name;
  const TypeInfo* type = nullptr;
};

struct TypeInfo {
  TypeKind kind = TypeKind::Text;
  std::string name;                 // "int", "string", "TEmployee", "TEmployees"
  std::string unitName;             // the unit that declares a record or array type
  std::string xmlNamespace;         // set for types whose namespace is fixed; otherwise derived
  std::vector<FieldInfo> fields;    // records: in wire order
  const TypeInfo* element = nullptr;  // arrays: the element type
};

// The scalar types of the contracts: 32-bit signed integer, Unicode text, and a value of any of
// these kinds (nil included).
const TypeInfo& integerType();
const TypeInfo& textType();
const TypeInfo& variantType();

struct RecordValue;
struct ArrayValue;

// One value of a call: nil, integer, text (UTF-8), record or array. Records and arrays are shared so
// that a record referenced twice is written once.
struct Value {
  std::variant<std::monostate, std::int32_t, std::string, std::shared_ptr<RecordValue>, std::shared_ptr<ArrayValue>> data;

  bool isNil() const { return std::holds_alternative<std::monostate>(data); }
  std::int32_t asInteger() const;   // nil gives 0
  const std::string& asText() const;  // nil gives ""
};

struct RecordValue {
  const TypeInfo* type = nullptr;
  std::vector<Value> fields;  // in the order of type->fields
};

struct ArrayValue {
  const TypeInfo* type = nullptr;
  std::vector<Value> items;
};

enum class ParamMode { In, Const, Out, Var };

struct ParamInfo {
  std::string name;
  const TypeInfo* type = nullptr;
  ParamMode mode = ParamMode::In;
};

// Base of every object that carries out calls; one is made per call by its class's factory.
class ServiceObject {
 public:
  virtual ~ServiceObject() = default;
};

// The values of one call: one per parameter, in declared order, and the result.
struct CallValues {
  std::vector<Value> arguments;
  Value result;
};

struct OperationInfo {
  std::string name;
  std::vector<ParamInfo> params;
  const TypeInfo* result = nullptr;  // nullptr: no result
  std::function<void(ServiceObject&, CallValues&)> invoke;
};

struct InterfaceInfo {
  std::string name;
  std::string unitName;
  std::string guid;  // "{C588CF17-...}"
  const InterfaceInfo* base = nullptr;
  std::vector<OperationInfo> operations;  // in slot order
};

// A class that carries out calls: the identifiers of the interfaces it declares, an optional
// registered factory, and, for a class that can be made without one, its plain constructor.
struct ClassInfo {
  std::string name;
  std::vector<std::string> interfaceGuids;
  std::function<std::unique_ptr<ServiceObject>()> factory;
  std::function<std::unique_ptr<ServiceObject>()> construct;
};

}  // namespace vantel
