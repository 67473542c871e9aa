// The message codec alone: reading a GetConsumo request, and building and writing a GetTables
// response of 240 rows (the demo restaurant: 60 tables of 4 seats) as the server does after the
// database visit.
#include <benchmark/benchmark.h>

#include "service/VantelSOAPDataModule.h"
#include "service/VantelWebServiceIntf.h"
#include "web/soap/soap_codec.h"
#include "web/vantel_registrations.h"

namespace {

using namespace vantel;

// Registration runs once, on the first call, and the entry is copied out. The registry is static
// as well, so anything the copy still refers to in it stays alive.
const soap::InterfaceEntry& waiterService() {
  static const soap::InterfaceEntry entry = [] {
    static soap::InvokableRegistry registry;
    registerPublishedInterfaces(registry);
    return *registry.find("IVantelWebService");
  }();
  return entry;
}

void BM_ReadGetConsumoRequest(benchmark::State& state) {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"><soap:Body "
      "soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><q1:GetConsumo "
      "xmlns:q1=\"urn:VantelWebServiceIntf-IVantelWebService\"><Mesa xsi:type=\"xsd:int\">12</Mesa><Lugar "
      "xsi:type=\"xsd:int\">3</Lugar></q1:GetConsumo></soap:Body></soap:Envelope>";
  for (auto _ : state) {
    // The first pass also pays for the registration if nothing has called waiterService() before;
    // later passes only parse.
    soap::SoapCall call = soap::readRequest(body, waiterService());
    benchmark::DoNotOptimize(call);
  }
}
BENCHMARK(BM_ReadGetConsumoRequest);

void BM_WriteGetTablesResponse(benchmark::State& state) {
  // The operation is picked by its position, so reordering the interface's operations changes what
  // is measured.
  const OperationInfo& getTables = *waiterService().operations[1];
  soap::TypeRegistry types;
  size_t bytes = 0;
  for (auto _ : state) {
    // Built afresh in each pass because toValue() below takes the rows by move; filling them is
    // therefore part of the measured time.
    TTables tables;
    for (int mesa = 1; mesa <= 60; ++mesa) {
      for (int lugar = 1; lugar <= 4; ++lugar) addTableRow(tables, mesa, lugar);
    }
    // The inner list holds the arguments, here a single text, and the second member is the result.
    CallValues values{{Value{std::string()}}, toValue(std::move(tables))};
    std::string xml = soap::writeResponse(waiterService(), getTables, values, types);
    bytes = xml.size();
    benchmark::DoNotOptimize(xml.data());
  }
  // The size of the last response alone, not a sum over the passes.
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteGetTablesResponse);

}  // namespace
