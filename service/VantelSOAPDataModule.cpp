#include "service/VantelSOAPDataModule.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "base/application_folder.h"
#include "base/request_arrival.h"
#include "database/call_deadline.h"
#include "database/database_timeouts.h"
#include "database/database_visit.h"
#include "database/dialect.h"
#include "database/regional_settings.h"
#include "diagnostics/diagnostic_log.h"
#include "service/amount_text.h"
#include "service/image_cache.h"
#include "service/messages.h"

namespace vantel {
namespace {

void appendDecimal(std::string& out, std::int32_t value) {
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// "Mesa 7" for the table alone (seat 0), "Mesa 7 (Lugar 2)" for a seat.
void appendTableDisplayName(std::string& out, std::int32_t table, std::int32_t seat) {
  out += "Mesa ";
  appendDecimal(out, table);
  if (seat != 0) {
    out += " (Lugar ";
    appendDecimal(out, seat);
    out += ')';
  }
}

// A column's value as DatabaseVisit::asText reads it, to be used before the visit is asked for
// anything else: a text column straight from the current row, any other converted into `scratch`.
std::string_view columnText(const DatabaseVisit& visit, std::string_view column, std::string& scratch) {
  const FieldValue& value = visit.field(column);
  if (value.kind == FieldValue::Kind::Text) return value.text;
  scratch = visit.asText(column);
  return scratch;
}

// True when the column's value reads as zero, or cannot be read as a number at all.
bool isZeroOrNotANumber(const DatabaseVisit& visit, std::string_view column) {
  try {
    double value = visit.asFloat(column);
    return value == 0 || std::isnan(value);
  } catch (const ConversionError&) {
    return true;
  }
}

// The first of the two image files beside the executable that exists, as Base64; "" when neither
// exists or the one found is empty. A file that exists but cannot be read raises InOutError.
std::string imageAsBase64(const char* firstChoice, const char* secondChoice) {
  const std::filesystem::path folder = applicationFolder();
  for (const char* name : {firstChoice, secondChoice}) {
    if (auto image = imageFileAsBase64(folder / name)) return *image;
  }
  return "";
}

// The answer of the operations that report through Msg when the database cannot be reached, or
// keeps the call waiting past its time-out: the message, and an empty result.
template <typename Result>
Result databaseFailure(std::string& Msg) {
  Msg = kMsgDatabaseFailure;
  return Result{};
}

// How long a call kept out by a lock waits before it tries again (SQLite refuses at once, without
// its own wait, a lock that another connection's transaction stands in the way of).
constexpr std::chrono::milliseconds kPauseWhileLocked{20};

// Runs an operation's work on a visit of its own, within the operation's deadline. When the
// connection that the pool handed out turns out to have broken while it waited (the server
// restarted since), the work runs once more on a fresh connection, in the time that is left: the
// reads change nothing, and a pre-confirmation replaces the seat's row.
// A call kept out by another program's lock on an embedded database tries again, a moment later,
// for as long as it has time left: its work was not done (a pre-confirmation's transaction was
// rolled back).
template <typename Work>
auto onFreshRetry(Work&& work) {
  CallDeadline deadline(RequestArrival::orNow() + kCallDeadline);
  for (int attempt = 1;; ++attempt) {
    DatabaseVisit visit;
    try {
      return work(visit);
    } catch (const DatabaseConnectionLost&) {
      if (attempt > 1 || !visit.openedPooledConnection()) throw;
      diag::logEvent(diag::Level::Info, "database.retry", {{"reason", "a pooled connection had broken"}});
    } catch (const DatabaseLocked&) {
      if (!CallDeadline::timeToRetry()) throw;
      visit.close();
      std::this_thread::sleep_for(kPauseWhileLocked);
    } catch (const DatabaseDeadlock&) {
      // Its transaction was rolled back whole, and the locks that crossed it are let go: run again.
      if (!CallDeadline::timeToRetry()) throw;
      visit.close();
      diag::logEvent(diag::Level::Info, "database.retry", {{"reason", "chosen as a deadlock's victim"}});
    }
  }
}

// Rolls back the unfinished transaction of a failed visit.
void discardWork(DatabaseVisit& visit) {
  try {
    visit.rollback();
  } catch (const std::exception&) {
    // the connection is gone; closing it discards the work anyway
  }
}

// The steps that the operations answering through Msg share: clear Msg, open the connection, run
// the statement with its table and seat, and answer the connection failure or the empty result
// with their messages. True when there are rows to read.
using SeatBinding = std::optional<std::pair<std::int32_t, std::int32_t>>;
bool queryWithMessages(DatabaseVisit& visit, StatementLines Dialect::*statement, const SeatBinding& seat,
                       const char* noRowsMessage, std::string& Msg) {
  Msg.clear();
  if (!visit.open()) {
    Msg = kMsgDatabaseFailure;
    return false;
  }
  visit.setStatement(dialectFor(visit.kind()).*statement);
  if (seat) {
    visit.bindInteger("mesa", seat->first);
    visit.bindInteger("lugar", seat->second);
  }
  visit.openQuery();
  if (visit.eof()) {
    Msg = noRowsMessage;
    return false;
  }
  return true;
}

}  // namespace

void addTableRow(TTables& tables, std::int32_t table, std::int32_t seat) {
  FlatArrayValue& records = tables.flat();
  records.addInteger(table);
  records.addInteger(seat);
  records.addTextWith([&](std::string& text) { appendTableDisplayName(text, table, seat); });
}

// Each database operation's visit lives inside its body: when the database keeps the call waiting
// past its time-out, the visit is closed before the operation gives its database-failure answer.
// The listings fill their arrays field by field from the rows, with no allocation per record.

TEmployees TVantelSOAPDataModule::GetEmployeeList(std::string& Msg) try {
  return onFreshRetry([&](DatabaseVisit& visit) -> TEmployees {
    if (!queryWithMessages(visit, &Dialect::employeeList, std::nullopt, kMsgNoEmployees, Msg)) return {};
    TEmployees result;
    FlatArrayValue& records = result.flat();
    std::string scratch;
    for (; !visit.eof(); visit.next()) {
      records.addInteger(visit.asInteger("codigo"));
      records.addText(columnText(visit, "nome", scratch));
      records.addText(columnText(visit, "password", scratch));
    }
    visit.close();
    return result;
  });
} catch (const DatabaseUnreachable&) {
  return databaseFailure<TEmployees>(Msg);
}

TTables TVantelSOAPDataModule::GetTables(std::string& Msg) try {
  return onFreshRetry([&](DatabaseVisit& visit) -> TTables {
    if (!queryWithMessages(visit, &Dialect::tables, std::nullopt, kMsgNoTables, Msg)) return {};
    TTables result;
    for (; !visit.eof(); visit.next()) addTableRow(result, visit.asInteger("mesa"), visit.asInteger("lugar"));
    visit.close();
    return result;
  });
} catch (const DatabaseUnreachable&) {
  return databaseFailure<TTables>(Msg);
}

TConsumo TVantelSOAPDataModule::GetConsumo(std::int32_t Mesa, std::int32_t Lugar, std::string& Msg) try {
  return onFreshRetry([&](DatabaseVisit& visit) -> TConsumo {
    if (!queryWithMessages(visit, &Dialect::consumo, std::pair{Mesa, Lugar}, kMsgNoConsumption, Msg)) return {};
    const RegionalSettings& regional = hostRegionalSettings();
    TConsumo result;
    FlatArrayValue& records = result.flat();
    std::string scratch;
    for (; !visit.eof(); visit.next()) {
      // "@" lines are remarks; only those that carry a value are shown.
      if (columnText(visit, "descricao", scratch).starts_with('@') && isZeroOrNotANumber(visit, "valor")) continue;
      const Currency price = visit.asCurrency("valor");  // read first: a failure adds no part of a record
      records.addText(columnText(visit, "qtd", scratch));
      records.addText(columnText(visit, "descricao", scratch));
      records.addTextWith([&](std::string& text) { appendAmountText(text, price, regional); });
    }
    visit.close();
    return result;
  });
} catch (const DatabaseUnreachable&) {
  return databaseFailure<TConsumo>(Msg);
}

std::string TVantelSOAPDataModule::GetTotal(std::int32_t Mesa, std::int32_t Lugar, std::string& Msg) try {
  return onFreshRetry([&](DatabaseVisit& visit) -> std::string {
    if (!queryWithMessages(visit, &Dialect::total, std::pair{Mesa, Lugar}, kMsgNoConsumption, Msg)) return {};
    std::string total = amountText(visit.asCurrency("valor"), hostRegionalSettings());
    visit.close();
    return total;
  });
} catch (const DatabaseUnreachable&) {
  return databaseFailure<std::string>(Msg);
}

std::string TVantelSOAPDataModule::AcceptBill(std::int32_t Empregado, std::int32_t Mesa, std::int32_t Lugar,
                                              std::int32_t TipoPagamento, std::int32_t VD, const std::string& Nome,
                                              const std::string& Contribuinte) try {
  return onFreshRetry([&](DatabaseVisit& visit) -> std::string {
    if (!visit.open()) return kMsgDatabaseFailure;
    // The earlier pre-confirmation of the seat is deleted and the new one inserted as one unit:
    // when the insertion fails, the earlier row stays.
    try {
      visit.beginTransaction();
      for (const auto& statement : dialectFor(visit.kind()).acceptBill) {
        visit.setStatement(statement);
        for (auto [name, value] : {std::pair{"empregado", Empregado}, {"mesa", Mesa}, {"lugar", Lugar},
                                   {"tipopag", TipoPagamento}, {"vd", VD}}) {
          if (visit.hasParameter(name)) visit.bindInteger(name, value);
        }
        if (visit.hasParameter("nome")) visit.bindText("nome", Nome);
        if (visit.hasParameter("contribuinte")) visit.bindText("contribuinte", Contribuinte);
        visit.execute();
      }
      visit.commit();
    } catch (const DatabaseUnreachable&) {
      discardWork(visit);
      throw;  // a broken connection is tried again on a fresh one; answered below
    } catch (const DatabaseDeadlock&) {
      discardWork(visit);
      throw;  // run again while the call has time; answered below
    } catch (const std::exception& e) {
      std::string message = e.what();
      discardWork(visit);
      return kAcceptBillErrorPrefix + message;
    }
    visit.close();
    return std::string();
  });
} catch (const DatabaseUnreachable&) {
  return kMsgDatabaseFailure;
} catch (const DatabaseDeadlock& e) {
  return std::string(kAcceptBillErrorPrefix) + e.what();
}

std::string TVantelSOAPDataModule::GetCustomerName(const std::string& Contribuinte) try {
  return onFreshRetry([&](DatabaseVisit& visit) -> std::string {
    if (!visit.open()) return "";
    visit.setStatement(dialectFor(visit.kind()).customerName);
    visit.bindText("contribuinte", Contribuinte);
    visit.openQuery();
    std::string name;
    if (!visit.eof()) {
      name = visit.asText("nome");
      if (!name.empty() && name.front() == '@') name.clear();
    }
    visit.close();
    return name;
  });
} catch (const DatabaseUnreachable&) {
  return "";  // the answer to a database that cannot be reached
}

std::string TVantelSOAPDataModule::GetLogo() { return imageAsBase64("logotipo.jpg", "logotipo.png"); }

std::string TVantelSOAPDataModule::GetBanner() { return imageAsBase64("banner.jpg", "banner.png"); }

const ClassInfo& TVantelSOAPDataModuleClass() {
  static const ClassInfo info{"TVantelSOAPDataModule",
                              {IVantelWebServiceInfo().guid},
                              [] { return std::make_unique<TVantelSOAPDataModule>(); },
                              nullptr};
  return info;
}

}  // namespace vantel
