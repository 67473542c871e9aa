// The waiter service's contract: the records and arrays the handhelds receive, the interface
// `IVantelWebService` with its eight operations in slot order, and its description as data for the
// SOAP layer. The arrays hold their records flat, in the form the codec writes without copying.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "contract/contract.h"

namespace vantel {

struct TEmployee {
  std::int32_t iID = 0;
  std::string sName;
  std::string sPassword;
};

struct TTable {
  std::int32_t iID = 0;
  std::int32_t iLugar = 0;
  std::string sName;
};

struct TProduto {
  std::string sQty;
  std::string sName;
  std::string sPrice;
};

const TypeInfo& TEmployeesType();
const TypeInfo& TTablesType();
const TypeInfo& TConsumoType();

// Each record's array type and its members in wire order (the order of the record type's fields).
template <typename Record>
struct RecordLayout;
template <>
struct RecordLayout<TEmployee> {
  static const TypeInfo& arrayType() { return TEmployeesType(); }
  static constexpr auto members = std::make_tuple(&TEmployee::iID, &TEmployee::sName, &TEmployee::sPassword);
};
template <>
struct RecordLayout<TTable> {
  static const TypeInfo& arrayType() { return TTablesType(); }
  static constexpr auto members = std::make_tuple(&TTable::iID, &TTable::iLugar, &TTable::sName);
};
template <>
struct RecordLayout<TProduto> {
  static const TypeInfo& arrayType() { return TConsumoType(); }
  static constexpr auto members = std::make_tuple(&TProduto::sQty, &TProduto::sName, &TProduto::sPrice);
};

// An array of the waiter service's records, stored flat. The operations fill `flat()` field by
// field straight from the database rows; other callers add and read whole records (copies).
template <typename Record>
class RecordArray {
 public:
  RecordArray() : flat_(RecordLayout<Record>::arrayType()) {}
  RecordArray(std::initializer_list<Record> records) : RecordArray() {
    for (const Record& r : records) push_back(r);
  }

  std::size_t size() const { return flat_.size(); }
  bool empty() const { return flat_.empty(); }
  Record operator[](std::size_t i) const {
    Record r;
    std::size_t field = 0;
    std::apply([&](auto... member) { (read(r.*member, i, field++), ...); }, RecordLayout<Record>::members);
    return r;
  }
  void push_back(const Record& r) {
    std::apply([&](auto... member) { (add(r.*member), ...); }, RecordLayout<Record>::members);
  }

  FlatArrayValue& flat() { return flat_; }
  const FlatArrayValue& flat() const { return flat_; }

 private:
  void read(std::int32_t& to, std::size_t i, std::size_t field) const { to = flat_.integer(i, field); }
  void read(std::string& to, std::size_t i, std::size_t field) const { to = flat_.text(i, field); }
  void add(std::int32_t value) { flat_.addInteger(value); }
  void add(const std::string& value) { flat_.addText(value); }

  FlatArrayValue flat_;
};

using TEmployees = RecordArray<TEmployee>;
using TTables = RecordArray<TTable>;
using TConsumo = RecordArray<TProduto>;

class IVantelWebService {
 public:
  virtual ~IVantelWebService() = default;
  virtual TEmployees GetEmployeeList(std::string& Msg) = 0;
  virtual TTables GetTables(std::string& Msg) = 0;
  virtual TConsumo GetConsumo(std::int32_t Mesa, std::int32_t Lugar, std::string& Msg) = 0;
  virtual std::string GetTotal(std::int32_t Mesa, std::int32_t Lugar, std::string& Msg) = 0;
  virtual std::string AcceptBill(std::int32_t Empregado, std::int32_t Mesa, std::int32_t Lugar,
                                 std::int32_t TipoPagamento, std::int32_t VD, const std::string& Nome,
                                 const std::string& Contribuinte) = 0;
  virtual std::string GetLogo() = 0;
  virtual std::string GetBanner() = 0;
  virtual std::string GetCustomerName(const std::string& Contribuinte) = 0;
};

inline constexpr const char* kVantelWebServiceUnit = "VantelWebServiceIntf";

// Descriptions of the records, arrays and the interface. The invokers call an object that
// implements IVantelWebService.
const TypeInfo& TEmployeeType();
const TypeInfo& TTableType();
const TypeInfo& TProdutoType();
const InterfaceInfo& IVantelWebServiceInfo();

// An array as the result value of a call; its records move along, uncopied.
template <typename Record>
Value toValue(RecordArray<Record> list) {
  return Value{std::make_shared<FlatArrayValue>(std::move(list.flat()))};
}

}  // namespace vantel
