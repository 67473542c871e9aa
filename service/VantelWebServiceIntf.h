// The waiter service's contract: the records and arrays the handhelds receive, the interface
// `IVantelWebService` with its eight operations in slot order, and its description as data for the
// SOAP layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "service/contract.h"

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

using TEmployees = std::vector<TEmployee>;
using TTables = std::vector<TTable>;
using TConsumo = std::vector<TProduto>;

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
const TypeInfo& TEmployeesType();
const TypeInfo& TTablesType();
const TypeInfo& TConsumoType();
const InterfaceInfo& IVantelWebServiceInfo();

// Records and arrays as values of a call.
Value toValue(const TEmployees& list);
Value toValue(const TTables& list);
Value toValue(const TConsumo& list);

}  // namespace vantel
