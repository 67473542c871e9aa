// `TVantelSOAPDataModule`, the object that carries out the waiter service's calls. One is made per
// call by its class's factory and owns nothing beyond the call; each database operation makes its
// own database visit, which is closed on every path before the call returns.
#pragma once

#include "contract/contract.h"
#include "service/VantelWebServiceIntf.h"

namespace vantel {

class TVantelSOAPDataModule : public ServiceObject, public IVantelWebService {
 public:
  TEmployees GetEmployeeList(std::string& Msg) override;
  TTables GetTables(std::string& Msg) override;
  TConsumo GetConsumo(std::int32_t Mesa, std::int32_t Lugar, std::string& Msg) override;
  std::string GetTotal(std::int32_t Mesa, std::int32_t Lugar, std::string& Msg) override;
  std::string AcceptBill(std::int32_t Empregado, std::int32_t Mesa, std::int32_t Lugar, std::int32_t TipoPagamento,
                         std::int32_t VD, const std::string& Nome, const std::string& Contribuinte) override;
  std::string GetLogo() override;
  std::string GetBanner() override;
  std::string GetCustomerName(const std::string& Contribuinte) override;
};

// One record of GetTables: the table, the seat, and their display name ("Mesa 7" for the table
// alone, seat 0; "Mesa 7 (Lugar 2)" for a seat), written straight into the array.
void addTableRow(TTables& tables, std::int32_t table, std::int32_t seat);

// The class with its factory, as the SOAP layer registers it.
const ClassInfo& TVantelSOAPDataModuleClass();

}  // namespace vantel
