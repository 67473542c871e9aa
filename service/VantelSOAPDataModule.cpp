#include "service/VantelSOAPDataModule.h"

#include <stdexcept>

#include "database/database_visit.h"
#include "database/dialect.h"
#include "service/messages.h"

namespace vantel {
namespace {

// "Mesa 7" for the table alone (seat 0), "Mesa 7 (Lugar 2)" for a seat.
std::string tableDisplayName(std::int32_t table, std::int32_t seat) {
  std::string name = "Mesa " + std::to_string(table);
  if (seat != 0) name += " (Lugar " + std::to_string(seat) + ")";
  return name;
}

}  // namespace

TEmployees TVantelSOAPDataModule::GetEmployeeList(std::string& Msg) {
  Msg.clear();
  DatabaseVisit visit;
  if (!visit.open()) {
    Msg = kMsgDatabaseFailure;
    return {};
  }
  visit.setStatement(dialectFor(visit.kind()).employeeList);
  visit.openQuery();
  if (visit.eof()) {
    Msg = kMsgNoEmployees;
    return {};
  }
  TEmployees result;
  for (; !visit.eof(); visit.next()) {
    result.push_back(TEmployee{visit.asInteger("codigo"), visit.asText("nome"), visit.asText("password")});
  }
  visit.close();
  return result;
}

TTables TVantelSOAPDataModule::GetTables(std::string& Msg) {
  Msg.clear();
  DatabaseVisit visit;
  if (!visit.open()) {
    Msg = kMsgDatabaseFailure;
    return {};
  }
  visit.setStatement(dialectFor(visit.kind()).tables);
  visit.openQuery();
  if (visit.eof()) {
    Msg = kMsgNoTables;
    return {};
  }
  TTables result;
  for (; !visit.eof(); visit.next()) {
    TTable t;
    t.iID = visit.asInteger("mesa");
    t.iLugar = visit.asInteger("lugar");
    t.sName = tableDisplayName(t.iID, t.iLugar);
    result.push_back(std::move(t));
  }
  visit.close();
  return result;
}

TConsumo TVantelSOAPDataModule::GetConsumo(std::int32_t, std::int32_t, std::string&) {
  throw std::logic_error("GetConsumo is not available yet");
}
std::string TVantelSOAPDataModule::GetTotal(std::int32_t, std::int32_t, std::string&) {
  throw std::logic_error("GetTotal is not available yet");
}
std::string TVantelSOAPDataModule::AcceptBill(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                              const std::string&, const std::string&) {
  throw std::logic_error("AcceptBill is not available yet");
}
std::string TVantelSOAPDataModule::GetLogo() { throw std::logic_error("GetLogo is not available yet"); }
std::string TVantelSOAPDataModule::GetBanner() { throw std::logic_error("GetBanner is not available yet"); }
std::string TVantelSOAPDataModule::GetCustomerName(const std::string&) {
  throw std::logic_error("GetCustomerName is not available yet");
}

const ClassInfo& TVantelSOAPDataModuleClass() {
  static const ClassInfo info{"TVantelSOAPDataModule",
                              {&IVantelWebServiceInfo()},
                              [] { return std::make_unique<TVantelSOAPDataModule>(); }};
  return info;
}

}  // namespace vantel
