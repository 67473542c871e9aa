// The contract of a published service as data: types (integer, text, records with ordered fields,
// arrays), values of those types, operations with their parameters and an invoker, interfaces and
// the classes that implement them. The SOAP codec, the dispatcher and the WSDL generator walk these
// descriptions; they never see the C++ types of a particular service.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
class FlatArrayValue;

// One value of a call: nil, integer, text (UTF-8), record, array, or array of records stored flat.
// Records and arrays are shared so that a record referenced twice is written once.
struct Value {
  std::variant<std::monostate, std::int32_t, std::string, std::shared_ptr<RecordValue>, std::shared_ptr<ArrayValue>,
               std::shared_ptr<FlatArrayValue>>
      data;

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

// An array of records stored flat, for results of many records: one cell per field, record after
// record, each cell an integer or a text kept in one text buffer of the whole array. Filling it
// costs no allocation per record (the cells and the texts grow geometrically), and the codec reads
// it in place: each record is written as its own multi-reference value, exactly as an ArrayValue
// of distinct RecordValues holding the same fields would be. The record type's fields may only be
// integers and texts.
class FlatArrayValue {
 public:
  // Throws std::logic_error unless `arrayType` is an array of records of integer and text fields.
  explicit FlatArrayValue(const TypeInfo& arrayType);

  const TypeInfo& type() const { return *type_; }
  const TypeInfo& recordType() const { return *type_->element; }
  std::size_t fieldCount() const { return fieldCount_; }
  // The records whose every field has been added.
  std::size_t size() const { return cells_.size() / fieldCount_; }
  bool empty() const { return size() == 0; }

  // Adding a record: its fields in the order of the record type, each with the adder of its kind
  // (a mismatch throws std::logic_error).
  void addInteger(std::int32_t value) {
    expect(TypeKind::Integer);
    cells_.push_back(Cell{value, 0, 0});
    advance();
  }
  void addText(std::string_view text) {
    addTextWith([text](std::string& buffer) { buffer.append(text); });
  }
  // Adds a text field written in place: `write(std::string& buffer)` appends the field's text to
  // the shared buffer and nothing else.
  template <typename Write>
  void addTextWith(Write&& write) {
    expect(TypeKind::Text);
    const std::size_t start = texts_.size();
    write(texts_);
    cells_.push_back(Cell{0, start, texts_.size()});
    advance();
  }

  std::int32_t integer(std::size_t record, std::size_t field) const {
    return cells_[record * fieldCount_ + field].integer;
  }
  std::string_view text(std::size_t record, std::size_t field) const {
    const Cell& c = cells_[record * fieldCount_ + field];
    return std::string_view(texts_.data() + c.textStart, c.textEnd - c.textStart);
  }

 private:
  // One field of one record: an integer, or where its text lies in texts_.
  struct Cell {
    std::int32_t integer = 0;
    std::size_t textStart = 0;
    std::size_t textEnd = 0;
  };

  void expect(TypeKind kind) const {
    if (kinds_[nextField_] != kind) wrongKind();
  }
  void advance() {
    if (++nextField_ == fieldCount_) nextField_ = 0;
  }
  [[noreturn]] void wrongKind() const;

  const TypeInfo* type_;
  std::size_t fieldCount_;
  std::vector<TypeKind> kinds_;  // of each field, in order
  std::size_t nextField_ = 0;    // the field the next cell fills
  std::vector<Cell> cells_;
  std::string texts_;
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
  // The operation may wait on something outside the process (a database): the server runs such
  // calls apart from those that only compute, which then never wait behind them.
  bool mayBlock = true;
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
