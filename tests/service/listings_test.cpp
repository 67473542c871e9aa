// GetEmployeeList and GetTables on real SQLite databases, and the contract's description.
#include <gtest/gtest.h>

#include "service/VantelSOAPDataModule.h"
#include "service/messages.h"
#include "tests/support/test_folder.h"

namespace vantel {
namespace {

using test::ServiceFolder;

// Calls the listing operations on service objects made by the registered factory, against a real
// SQLite file, and then checks the tables that describe the contract. Most calls take a new object
// and reach it through the service interface. The listing tests cover filtering, order, messages
// and errors. The contract tests pin the order of operations, parameters and fields, the filling
// of a flat array field by field, and a call made through the invoker instead of the C++ method.
std::unique_ptr<ServiceObject> newService() { return TVantelSOAPDataModuleClass().factory(); }
// The reference does not keep the object alive. With a temporary from newService it is good until
// the end of the full expression, so a caller keeps the returned list and not the reference. An
// object without the interface makes the cast throw.
IVantelWebService& asService(const std::unique_ptr<ServiceObject>& o) { return dynamic_cast<IVantelWebService&>(*o); }

// The order ignores case: by bytes, Beatriz would come before ana.
TEST(GetEmployeeList, ListsOnlyUnblockedBackOfficeEmployeesByName) {
  ServiceFolder folder;
  folder.db().exec(
      "INSERT INTO empregados VALUES "
      "(1, 'Zé', 'z1', 0, 0),"           // listed
      "(2, 'ana', NULL, 0, NULL),"        // NULL frontoffice and NULL password: listed, empty password
      "(3, 'Bruno', 'b', 1, 0),"          // blocked
      "(4, 'Carla', 'c', 0, 1),"          // front office
      "(-5, 'Beatriz', ' p w ', 0, 0);"); // negative code, blanks kept
  std::string msg = "stale";
  TEmployees list = asService(newService()).GetEmployeeList(msg);
  EXPECT_EQ(msg, "");
  // Fatal on purpose, because the lines below index three elements.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].iID, 2);
  EXPECT_EQ(list[0].sName, "ana");
  EXPECT_EQ(list[0].sPassword, "");
  EXPECT_EQ(list[1].iID, -5);
  EXPECT_EQ(list[1].sName, "Beatriz");
  EXPECT_EQ(list[1].sPassword, " p w ");
  EXPECT_EQ(list[2].iID, 1);
  EXPECT_EQ(list[2].sName, "Zé");
  EXPECT_EQ(list[2].sPassword, "z1");
}

TEST(GetTables, ListsTablesAndSeatsBelow1001WithTheirNames) {
  ServiceFolder folder;
  // Table 7 has two lines at seat 2 but appears once for it. A NULL seat becomes 0, and seat 0
  // leaves the suffix out of the name. Seats sort as numbers, 2 before 10, and 1000 is the last
  // table let through.
  folder.db().exec(
      "INSERT INTO consumo(mesa, lugar, idobs, codigo, descricao, qtd, valor) VALUES "
      "(7, 10, 0, 1, 'a', 1, 1), (7, 0, 0, 1, 'a', 1, 1), (7, 2, 0, 1, 'a', 1, 1), (7, 2, 0, 2, 'b', 1, 1),"
      "(1000, 1, 0, 1, 'a', 1, 1), (1001, 1, 0, 1, 'a', 1, 1), (5000, 0, 0, 1, 'a', 1, 1),"
      "(3, NULL, 0, 1, 'a', 1, 1), (-2, -1, 0, 1, 'a', 1, 1);");
  std::string msg = "stale";
  TTables list = asService(newService()).GetTables(msg);
  EXPECT_EQ(msg, "");
  std::vector<std::tuple<int, int, std::string>> got;
  for (size_t i = 0; i < list.size(); ++i) got.emplace_back(list[i].iID, list[i].iLugar, list[i].sName);
  std::vector<std::tuple<int, int, std::string>> expected = {
      {-2, -1, "Mesa -2 (Lugar -1)"}, {3, 0, "Mesa 3"},           {7, 0, "Mesa 7"},
      {7, 2, "Mesa 7 (Lugar 2)"},     {7, 10, "Mesa 7 (Lugar 10)"}, {1000, 1, "Mesa 1000 (Lugar 1)"},
  };
  EXPECT_EQ(got, expected);
}

TEST(Listings, AnswerTheirMessagesWhenNothingMatches) {
  ServiceFolder folder;
  // Neither table is empty: one employee is blocked and the one occupied table is 1001, so the
  // messages follow from what the filters leave.
  folder.db().exec(
      "INSERT INTO empregados VALUES (1, 'Bruno', 'b', 1, 0);"
      "INSERT INTO consumo(mesa, lugar, idobs, codigo, descricao, qtd, valor) VALUES (1001, 1, 0, 1, 'a', 1, 1);");
  std::string msg;
  EXPECT_TRUE(asService(newService()).GetEmployeeList(msg).empty());
  EXPECT_EQ(msg, "Não existem empregados para mostrar!");
  EXPECT_TRUE(asService(newService()).GetTables(msg).empty());
  EXPECT_EQ(msg, "Não existem mesas ocupadas!");
}

TEST(Listings, AnswerTheConnectionFailureWithAnEmptyArray) {
  ServiceFolder folder;
  // Covers two ways to fail: the data link file is gone, or it leads to a database that does not
  // exist. Both must look the same to the caller.
  for (bool removeFile : {true, false}) {
    if (removeFile) {
      std::filesystem::remove(folder.path() / "Vantel.UDL");
    } else {
      folder.useDatabase("missing.db");
    }
    std::string msg;
    EXPECT_TRUE(asService(newService()).GetEmployeeList(msg).empty());
    EXPECT_EQ(msg, kMsgDatabaseFailure);
    msg.clear();
    EXPECT_TRUE(asService(newService()).GetTables(msg).empty());
    EXPECT_EQ(msg, "Erro ao comunicar com a base de dados!");
  }
}

TEST(Listings, StatementErrorsEndTheCall) {
  ServiceFolder folder;
  // The connection succeeds here and the statement fails, which ends in an exception, unlike a
  // failed connection, which is answered with a message.
  folder.db().exec("DROP TABLE consumo; DROP TABLE empregados;");
  std::string msg;
  EXPECT_THROW(asService(newService()).GetTables(msg), std::exception);
  EXPECT_THROW(asService(newService()).GetEmployeeList(msg), std::exception);
}

// The order is part of the contract, and the tests below also pick operations and parameters by
// position; inserting one in the middle shifts the indexes used here.
TEST(Contract, DescribesTheInterfaceAndRecordsInWireOrder) {
  const InterfaceInfo& i = IVantelWebServiceInfo();
  EXPECT_EQ(i.guid, "{C588CF17-C8D3-4AD7-BB10-D2303CF829E9}");
  std::vector<std::string> ops;
  for (const auto& op : i.operations) ops.push_back(op.name);
  EXPECT_EQ(ops, (std::vector<std::string>{"GetEmployeeList", "GetTables", "GetConsumo", "GetTotal", "AcceptBill",
                                           "GetLogo", "GetBanner", "GetCustomerName"}));
  const OperationInfo& accept = i.operations[4];
  std::vector<std::string> params;
  for (const auto& p : accept.params) params.push_back(p.name);
  EXPECT_EQ(params, (std::vector<std::string>{"Empregado", "Mesa", "Lugar", "TipoPagamento", "VD", "Nome", "Contribuinte"}));
  EXPECT_EQ(i.operations[2].params[2].mode, ParamMode::Out);
  // Types are compared by address, so the description must refer to the one shared type object and
  // not to an equal copy.
  EXPECT_EQ(i.operations[2].result, &TConsumoType());
  EXPECT_EQ(TConsumoType().element, &TProdutoType());
  std::vector<std::string> fields;
  for (const auto& f : TTableType().fields) fields.push_back(f.name);
  EXPECT_EQ(fields, (std::vector<std::string>{"iID", "iLugar", "sName"}));
}

// A flat array is filled field by field; a field added with the adder of the wrong kind would shift
// every later field of the array, so it is refused, and a record counts once it is whole.
TEST(Contract, FlatArraysTakeWholeRecordsOfTheirFieldKinds) {
  // Three types a flat array refuses at construction: a record that is no array, an array whose
  // records hold a variant, and an array of plain texts, whose elements are not records.
  const TypeInfo variantRecord{TypeKind::Record, "TV", "u", "", {{"v", &variantType()}}, nullptr};
  const TypeInfo variantRecords{TypeKind::Array, "TVs", "u", "", {}, &variantRecord};
  const TypeInfo texts{TypeKind::Array, "TTexts", "u", "", {}, &textType()};
  for (const TypeInfo* type : {&TTableType(), &variantRecords, &texts}) {
    EXPECT_THROW(FlatArrayValue{*type}, std::logic_error) << type->name;
  }

  TTables tables;
  FlatArrayValue& flat = tables.flat();
  flat.addInteger(7);
  // A refused adder leaves the position where it was, so the integer added next still lands in
  // iLugar.
  EXPECT_THROW(flat.addText("7"), std::logic_error);  // iLugar is an integer
  flat.addInteger(2);
  EXPECT_THROW(flat.addInteger(2), std::logic_error);  // sName is a text
  // Two of the three fields are filled, and the record does not count until its text is in.
  EXPECT_TRUE(tables.empty());
  flat.addTextWith([](std::string& text) { text += "Mesa 7 (Lugar 2)"; });
  // Whole records and the field-by-field way append to the same array, in the order of the calls.
  tables.push_back({-8, 0, ""});
  addTableRow(tables, 1000, 10);
  ASSERT_EQ(tables.size(), 3u);
  std::vector<std::tuple<int, int, std::string>> got;
  for (size_t i = 0; i < tables.size(); ++i) got.emplace_back(tables[i].iID, tables[i].iLugar, tables[i].sName);
  EXPECT_EQ(got, (std::vector<std::tuple<int, int, std::string>>{
                     {7, 2, "Mesa 7 (Lugar 2)"}, {-8, 0, ""}, {1000, 10, "Mesa 1000 (Lugar 10)"}}));
}

TEST(Contract, InvokerRunsTheOperationOnAFreshObjectAndFillsTheValues) {
  ServiceFolder folder;
  folder.db().exec("INSERT INTO consumo(mesa, lugar, idobs, codigo, descricao, qtd, valor) VALUES (4, 1, 0, 1, 'a', 1, 1);");
  auto first = newService();
  auto second = newService();
  // Both objects are alive at this point, so different addresses prove that the factory does not
  // hand out a shared instance.
  EXPECT_NE(first.get(), second.get());
  const OperationInfo& getTables = IVantelWebServiceInfo().operations[1];
  CallValues call;
  // The single argument is the outgoing message. Its place must exist before the call, because the
  // invoker writes the text into it.
  call.arguments.resize(1);
  getTables.invoke(*first, call);
  EXPECT_EQ(call.arguments[0].asText(), "");
  auto array = std::get<std::shared_ptr<FlatArrayValue>>(call.result.data);
  ASSERT_EQ(array->size(), 1u);
  EXPECT_EQ(&array->type(), &TTablesType());
  // The indexes are record and field in the declared order, so 0, 1 and 2 stand for iID, iLugar
  // and sName.
  EXPECT_EQ(array->integer(0, 0), 4);
  EXPECT_EQ(array->integer(0, 1), 1);
  EXPECT_EQ(array->text(0, 2), "Mesa 4 (Lugar 1)");
}

}  // namespace
}  // namespace vantel
