/*
 * Describes the waiter service at run time, so that a call can be made from an operation's entry
 * and a list of values. Each entry joins a name, parameters and a result type to a function that
 * takes the arguments by position, calls the service object and stores the result, with Msg where
 * there is one, back in the CallValues. The type descriptions refer to one another by address, so
 * they are function-local statics, built on first use and kept until the program ends.
 */
#include "service/VantelWebServiceIntf.h"

#include <stdexcept>

namespace vantel {
namespace {

const TypeInfo* integer() { return &integerType(); }
const TypeInfo* text() { return &textType(); }

TypeInfo record(const char* name, std::vector<FieldInfo> fields) {
  return TypeInfo{TypeKind::Record, name, kVantelWebServiceUnit, "", std::move(fields), nullptr};
}

// Keeps the element's address, not a copy, so the element must outlive the array type; the callers
// below pass statics.
TypeInfo array(const char* name, const TypeInfo& element) {
  return TypeInfo{TypeKind::Array, name, kVantelWebServiceUnit, "", {}, &element};
}

// ServiceObject and IVantelWebService are separate bases of the data module, so only a
// dynamic_cast can cross from one to the other. An object without the interface gives null, and so
// a logic_error.
IVantelWebService& service(ServiceObject& object) {
  auto* s = dynamic_cast<IVantelWebService*>(&object);
  if (s == nullptr) throw std::logic_error("The service object does not implement IVantelWebService");
  return *s;
}

// With an argument, text makes a value; without one, it gives the type description.
Value text(std::string s) { return Value{std::move(s)}; }

InterfaceInfo makeInterface() {
  InterfaceInfo i;
  i.name = "IVantelWebService";
  i.unitName = kVantelWebServiceUnit;
  i.guid = "{C588CF17-C8D3-4AD7-BB10-D2303CF829E9}";
  // A parameter's place in an operation's list is the index its function uses, so the two must
  // change together.
  const ParamInfo msg{"Msg", text(), ParamMode::Out};
  const ParamInfo mesa{"Mesa", integer(), ParamMode::In};
  const ParamInfo lugar{"Lugar", integer(), ParamMode::In};

  i.operations.push_back({"GetEmployeeList", {msg}, &TEmployeesType(), [](ServiceObject& o, CallValues& c) {
                            std::string m;
                            c.result = toValue(service(o).GetEmployeeList(m));
                            // The list needs a slot for Msg even though it is an output: at()
                            // throws when it is absent.
                            c.arguments.at(0) = text(std::move(m));
                          }});
  i.operations.push_back({"GetTables", {msg}, &TTablesType(), [](ServiceObject& o, CallValues& c) {
                            std::string m;
                            c.result = toValue(service(o).GetTables(m));
                            c.arguments.at(0) = text(std::move(m));
                          }});
  i.operations.push_back({"GetConsumo", {mesa, lugar, msg}, &TConsumoType(), [](ServiceObject& o, CallValues& c) {
                            std::string m;
                            auto& a = c.arguments;
                            // For table 7, seat 2, the slots hold 7 and 2 on entry, and the
                            // message goes into the third, index 2.
                            c.result = toValue(service(o).GetConsumo(a.at(0).asInteger(), a.at(1).asInteger(), m));
                            a.at(2) = text(std::move(m));
                          }});
  i.operations.push_back({"GetTotal", {mesa, lugar, msg}, text(), [](ServiceObject& o, CallValues& c) {
                            std::string m;
                            auto& a = c.arguments;
                            c.result = text(service(o).GetTotal(a.at(0).asInteger(), a.at(1).asInteger(), m));
                            a.at(2) = text(std::move(m));
                          }});
  i.operations.push_back({"AcceptBill",
                          {{"Empregado", integer(), ParamMode::In},
                           mesa,
                           lugar,
                           {"TipoPagamento", integer(), ParamMode::In},
                           {"VD", integer(), ParamMode::In},
                           {"Nome", text(), ParamMode::In},
                           {"Contribuinte", text(), ParamMode::In}},
                          text(),
                          [](ServiceObject& o, CallValues& c) {
                            auto& a = c.arguments;
                            // The first five arguments are all integers, so the compiler would not
                            // notice two of them swapped. There is no Msg here: the returned text
                            // is empty on success and otherwise the error.
                            c.result = text(service(o).AcceptBill(a.at(0).asInteger(), a.at(1).asInteger(),
                                                                  a.at(2).asInteger(), a.at(3).asInteger(),
                                                                  a.at(4).asInteger(), a.at(5).asText(),
                                                                  a.at(6).asText()));
                          }});
  // The images come from files beside the program (kept in memory), never from the database.
  i.operations.push_back({"GetLogo", {}, text(),
                          [](ServiceObject& o, CallValues& c) { c.result = text(service(o).GetLogo()); },
                          false});
  i.operations.push_back({"GetBanner", {}, text(),
                          [](ServiceObject& o, CallValues& c) { c.result = text(service(o).GetBanner()); },
                          false});
  i.operations.push_back({"GetCustomerName", {{"Contribuinte", text(), ParamMode::In}}, text(),
                          [](ServiceObject& o, CallValues& c) {
                            // An unknown customer and an unreachable database both come back as an
                            // empty name.
                            c.result = text(service(o).GetCustomerName(c.arguments.at(0).asText()));
                          }});
  return i;
}

}  // namespace

const TypeInfo& TEmployeeType() {
  static const TypeInfo t = record("TEmployee", {{"iID", integer()}, {"sName", text()}, {"sPassword", text()}});
  return t;
}
const TypeInfo& TTableType() {
  // GetTables appends its values without names, as table, seat and display name, so this field
  // order must match addTableRow.
  static const TypeInfo t = record("TTable", {{"iID", integer()}, {"iLugar", integer()}, {"sName", text()}});
  return t;
}
const TypeInfo& TProdutoType() {
  // The price is text because GetConsumo has already formatted it with the host's regional
  // settings.
  static const TypeInfo t = record("TProduto", {{"sQty", text()}, {"sName", text()}, {"sPrice", text()}});
  return t;
}
const TypeInfo& TEmployeesType() {
  static const TypeInfo t = array("TEmployees", TEmployeeType());
  return t;
}
const TypeInfo& TTablesType() {
  static const TypeInfo t = array("TTables", TTableType());
  return t;
}
const TypeInfo& TConsumoType() {
  static const TypeInfo t = array("TConsumo", TProdutoType());
  return t;
}

const InterfaceInfo& IVantelWebServiceInfo() {
  // Initialisation of a local static is thread-safe, so simultaneous first calls build the table
  // once.
  static const InterfaceInfo i = makeInterface();
  return i;
}

}  // namespace vantel
