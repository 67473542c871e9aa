// GetConsumo, GetTotal, AcceptBill and GetCustomerName on real SQLite databases.
#include <gtest/gtest.h>

#include <functional>

#include "database/database_visit.h"
#include "database/field_value.h"
#include "database/regional_settings.h"
#include "database/schema_check.h"
#include "service/VantelSOAPDataModule.h"
#include "service/messages.h"
#include "tests/support/test_folder.h"

namespace vantel {
namespace {

// Puts consumption lines into a real SQLite file and calls the service object directly, without
// HTTP, to check how lines become a bill, a total, an accepted bill or a customer name. The
// amounts are written under the host's regional settings, so the Bills fixture swaps in fixed ones
// and puts the earlier ones back afterwards. AcceptBill builds on that fixture and adds the schema
// check and a view of the stored rows. An error reaches the caller in one of three ways that the
// tests keep apart: a message, a result text or an exception.
const char* kEuro = "\xE2\x82\xAC";

// A seat's bill under Portuguese-style settings: comma decimals, "." grouping, "1 €" and "-1 €".
class Bills : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings belong to the whole process, so they are saved before being replaced; without
    // TearDown putting them back, later tests would format their amounts the Portuguese way.
    saved_ = hostRegionalSettings();
    RegionalSettings s;
    s.decimalSeparator = ",";
    s.currencySymbol = kEuro;
    s.currencyDecimalSeparator = ",";
    s.thousandSeparator = ".";
    s.positiveCurrencyFormat = 3;
    s.negativeCurrencyFormat = 8;
    replaceHostRegionalSettings(s);
  }
  void TearDown() override { replaceHostRegionalSettings(saved_); }

  // Takes ready-made SQL tuples in the column order of the statement, which lets a test store NULL
  // or text where a number is usual.
  void lines(const std::string& values) {
    folder.db().exec("INSERT INTO consumo(mesa, lugar, idobs, codigo, descricao, qtd, valor) VALUES " + values);
  }
  // Flattens the list to quantity, name and price so that it compares as plain vectors. The
  // expected rows have to be sorted the same way, as text.
  std::vector<std::vector<std::string>> consumo(int mesa, int lugar, std::string& msg) {
    std::vector<std::vector<std::string>> rows;
    TConsumo list = service.GetConsumo(mesa, lugar, msg);
    for (size_t i = 0; i < list.size(); ++i) rows.push_back({list[i].sQty, list[i].sName, list[i].sPrice});
    std::sort(rows.begin(), rows.end());  // the statement sets no order
    return rows;
  }
  static std::string euros(const std::string& number) { return number + kEuro; }

  test::ServiceFolder folder;
  TVantelSOAPDataModule service;
  RegionalSettings saved_;
};

// A list line is one pair of code and description: the two Café lines add up to 3 and 4,50, while
// a shared code or a shared description alone keeps lines apart. The total is 1242,30 for the
// listed lines plus 5 for the line whose idobs is 7, hence 1.247,30.
TEST_F(Bills, GroupsLinesByProductCodeAndDescription) {
  lines("(1, 1, 0, 10, 'Café', 1, 1.50), (1, 1, 0, 10, 'Café', 2, 3.00),"  // one element, summed
        "(1, 1, 0, 20, 'Água', 1, 1), (1, 1, 0, 20, 'Água com gás', 1, 1.2),"  // one code, two descriptions
        "(1, 1, 0, 30, 'Pão', 1, 0.5), (1, 1, 0, 31, 'Pão', 1, 0.6),"         // two codes, one description
        "(1, 1, 0, 40, 'Vinho', 0.5, 1234.5), (1, 1, 0, 40, 'Vinho', 1, 0),"  // fractional quantity sum
        "(1, 1, 7, 10, 'Café', 5, 5),"                                         // idobs <> 0: total only
        "(1, 2, 0, 10, 'Café', 9, 9), (2, 1, 0, 10, 'Café', 9, 9)");          // other seats
  // Starting from a stale text proves that the operation clears the message itself.
  std::string msg = "stale";
  auto rows = consumo(1, 1, msg);
  EXPECT_EQ(msg, "");
  std::vector<std::vector<std::string>> expected = {
      {"1", "Pão", euros("0,50")},       {"1", "Pão", euros("0,60")},         {"1", "Água", euros("1,00")},
      {"1", "Água com gás", euros("1,20")}, {"1,5", "Vinho", euros("1.234,50")}, {"3", "Café", euros("4,50")},
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(service.GetTotal(1, 1, msg), euros("1.247,30"));
  EXPECT_EQ(msg, "");
}

TEST_F(Bills, ShowsRemarkLinesOnlyWhenTheyCarryAValue) {
  // A description that begins with @ is listed if its value is a number other than zero; zero,
  // NULL and the text 'abc' keep it out. None of those three changes the sum in SQLite, so the
  // total is 0.5 + 2.
  lines("(3, 1, 0, 1, '@sem gelo', 1, 0), (3, 1, 0, 2, '@extra', 1, 0.5), (3, 1, 0, 3, '@nulo', 1, NULL),"
        "(3, 1, 0, 4, '@texto', 1, 'abc'), (3, 1, 0, 5, 'Sopa', 1, 2),"
        "(4, 0, 0, 1, '@sem sal', 1, 0)");
  std::string msg;
  auto rows = consumo(3, 1, msg);
  EXPECT_EQ(msg, "");
  std::vector<std::vector<std::string>> expected = {{"1", "@extra", euros("0,50")}, {"1", "Sopa", euros("2,00")}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(service.GetTotal(3, 1, msg), euros("2,50"));

  // A seat whose only lines are zero remarks: an empty list, and no message.
  msg = "stale";
  // The seat has a line, though not one to show, so the answer differs from that of a seat with no
  // lines, which gets a message.
  EXPECT_TRUE(consumo(4, 0, msg).empty());
  EXPECT_EQ(msg, "");
}

TEST_F(Bills, SeatWithoutLines) {
  std::string msg;
  EXPECT_TRUE(consumo(9, 9, msg).empty());
  EXPECT_EQ(msg, "Não existe consumo nesta mesa!");
  // The sum of no lines is one row holding NULL: the amount text of zero, no message.
  EXPECT_EQ(service.GetTotal(9, 9, msg), euros("0,00"));
  EXPECT_EQ(msg, "");
}

TEST_F(Bills, RoundsHalfToEvenAndWritesNegativeTotals) {
  // Seat 1 rounds down to the even 2 and seat 2 up to the even 4. Seat 3 adds 10 and -25.5, so the
  // sign is that of the sum and not of a single line.
  lines("(5, 1, 0, 1, 'a', 1, 2.125), (5, 2, 0, 1, 'a', 1, 2.135), (5, 3, 0, 1, 'a', 1, 10), (5, 3, 0, 2, 'b', 1, -25.5)");
  std::string msg;
  EXPECT_EQ(service.GetTotal(5, 1, msg), euros("2,12"));
  EXPECT_EQ(service.GetTotal(5, 2, msg), euros("2,14"));
  EXPECT_EQ(service.GetTotal(5, 3, msg), "-" + euros("15,50"));
}

// What an operation gives: its answer, or which error ended it.
std::string outcome(const std::function<std::string()>& call) {
  // Two kinds of error become words that a table can hold; an exception of another kind passes
  // through and fails the test.
  try {
    return call();
  } catch (const ConversionError&) {
    return "conversion error";
  } catch (const DatabaseError&) {
    return "database error";
  }
}

TEST_F(Bills, AmountsBeyondTheCurrencyRangeAreErrorsNeverWrongNumbers) {
  // Amounts are fixed-point with four decimals in 64 bits: +-922337203685477.5807 at most.
  struct Case {
    // The limit applies to the sum as well as to each line: 922337203685477 fits, but adding 0.9
    // gives a fraction above the .5807 that still fits. The last case fails earlier, since
    // SQLite's integer sum overflows before there is a value to convert.
    std::vector<const char*> values;  // the lines of one product at one seat
    const char* text;                 // the amount text, or the error that ends the call
  } cases[] = {
      {{"922337203685477"}, "922.337.203.685.477,00"},
      {{"-922337203685477"}, "-922.337.203.685.477,00"},
      {{"922337203685476", "1"}, "922.337.203.685.477,00"},
      {{"92233720368547.7"}, "92.233.720.368.547,70"},
      {{"922337203685478"}, "conversion error"},
      {{"-922337203685478"}, "conversion error"},
      {{"1000000000000000"}, "conversion error"},
      {{"9223372036854775807"}, "conversion error"},
      {{"-9223372036854775808"}, "conversion error"},
      {{"1e300"}, "conversion error"},
      {{"922337203685477", "1"}, "conversion error"},    // the sum leaves the range
      {{"922337203685477", "0.9"}, "conversion error"},  // so does this one, by a fraction
      {{"9223372036854775807", "1"}, "database error"},  // the database's own sum overflows
  };
  int mesa = 100;
  for (const auto& c : cases) {
    // Each case gets a table number of its own, from 101 up, so that lines of earlier cases do not
    // join its sum.
    ++mesa;
    std::string seatLines;
    for (const char* v : c.values) {
      if (!seatLines.empty()) seatLines += ", ";
      // Code and description are the same in each line, which makes the lines one product. The
      // price in the list then equals the total of the seat, and one expected text serves both
      // calls.
      seatLines += "(" + std::to_string(mesa) + ", 1, 0, 1, 'x', 1, " + v + ")";
    }
    lines(seatLines);
    // The euro sign is added to amounts but not to the names of errors.
    std::string expected = std::string(c.text).find("error") == std::string::npos ? euros(c.text) : c.text;
    std::string msg;
    EXPECT_EQ(outcome([&] { return service.GetTotal(mesa, 1, msg); }), expected) << c.values[0];
    EXPECT_EQ(outcome([&] {
                auto rows = consumo(mesa, 1, msg);
                // A wrong number of rows becomes a text that matches no expectation, which avoids
                // indexing an empty list and puts the count into the failure.
                return rows.size() == 1 ? rows[0][2] : "rows: " + std::to_string(rows.size());
              }),
              expected)
        << c.values[0];
  }
}

// Without the data link file each operation answers in its own way: the list and the total through
// the message, AcceptBill through its result, and GetCustomerName with an empty name that looks
// like an unknown customer.
TEST_F(Bills, ConnectionFailureAnswers) {
  std::filesystem::remove(folder.path() / "Vantel.UDL");
  std::string msg;
  EXPECT_TRUE(service.GetConsumo(1, 1, msg).empty());
  EXPECT_EQ(msg, kMsgDatabaseFailure);
  // Emptied so that the next check sees the message of GetTotal and not the one left by
  // GetConsumo.
  msg.clear();
  EXPECT_EQ(service.GetTotal(1, 1, msg), "");
  EXPECT_EQ(msg, kMsgDatabaseFailure);
  EXPECT_EQ(service.AcceptBill(1, 1, 1, 1, 1, "", ""), "Erro ao comunicar com a base de dados!");
  EXPECT_EQ(service.GetCustomerName("123"), "");
}

class AcceptBill : public Bills {
 protected:
  void SetUp() override {
    // The base has to run first: it fills saved_, which the inherited TearDown installs again.
    Bills::SetUp();
    checkPreconfirmacaoSchema();
  }
  // Joins the stored rows into one text, ordered by table and seat so that the order of insertion
  // does not matter. quote() keeps an empty text, shown as '', apart from NULL.
  std::string rows() {
    return folder.db().scalar(
        "SELECT group_concat(r, ' | ') FROM (SELECT empregado || ',' || mesa || ',' || lugar || ',' || tipopag || ',' || "
        "vd || ',' || quote(nome) || ',' || quote(contribuinte) AS r FROM preconfirmacao ORDER BY mesa, lugar)");
  }
};

// The key is table and seat together. The fourth call replaces the row of table 7, seat 2, even
// blanking its texts, while 7/3 and 8/2, which share one half of the key, stay as they were.
TEST_F(AcceptBill, KeepsOneRowPerSeatWithTheLatestValues) {
  EXPECT_EQ(service.AcceptBill(1, 7, 2, 3, 0, "Ana", "123"), "");
  EXPECT_EQ(service.AcceptBill(1, 7, 3, 1, 0, "Rui", "456"), "");
  EXPECT_EQ(service.AcceptBill(1, 8, 2, 1, 0, "Eva", "789"), "");
  EXPECT_EQ(service.AcceptBill(2, 7, 2, 4, 1, "", ""), "");
  EXPECT_EQ(rows(), "2,7,2,4,1,'','' | 1,7,3,1,0,'Rui','456' | 1,8,2,1,0,'Eva','789'");
  EXPECT_EQ(folder.db().scalar("SELECT count(*) FROM preconfirmacao WHERE datahora IS NOT NULL"), "3");
}

TEST_F(AcceptBill, FailedInsertionKeepsTheEarlierRow) {
  ASSERT_EQ(service.AcceptBill(1, 7, 2, 3, 0, "Ana", "123"), "");
  // One character more than the fifty that fit. The call fails as a whole, so the row already held
  // for this seat must survive it.
  std::string result = service.AcceptBill(1, 7, 2, 3, 0, std::string(51, 'x'), "123");
  // rfind from position 0 tests for a prefix; the size check after it demands some error text
  // behind that prefix.
  EXPECT_EQ(result.rfind("Erro - ", 0), 0u) << result;
  EXPECT_GT(result.size(), std::string("Erro - ").size());
  EXPECT_EQ(rows(), "1,7,2,3,0,'Ana','123'");
  // Fifty characters fit.
  EXPECT_EQ(service.AcceptBill(1, 7, 2, 3, 0, std::string(50, 'y'), std::string(50, '9')), "");
}

TEST_F(AcceptBill, MissingTableIsReported) {
  folder.db().exec("DROP TABLE preconfirmacao");
  std::string result = service.AcceptBill(1, 7, 2, 3, 0, "Ana", "123");
  EXPECT_EQ(result, "Erro - no such table: preconfirmacao (1)");
}

TEST_F(Bills, GetCustomerNameLooksUpTheTaxpayerNumber) {
  folder.db().exec(
      "INSERT INTO clientes VALUES (' Maria  Silva ', '111'), ('@Interno', '222'), (NULL, '333'), ('Sem número', ''),"
      "('Outro', 'x')");
  // Names come back with their blanks untouched. A name beginning with @, a NULL name and an
  // unknown number all give an empty text, whereas an empty number is looked up like any other.
  // The last number would match every row if it were pasted into the statement; it is compared as
  // a value and finds none.
  struct Case {
    const char* number;
    const char* name;
  } cases[] = {{"111", " Maria  Silva "}, {"222", ""}, {"333", ""}, {"999", ""}, {"", "Sem número"}, {"' OR '1'='1", ""}};
  for (const auto& c : cases) EXPECT_EQ(service.GetCustomerName(c.number), c.name) << c.number;
}

}  // namespace
}  // namespace vantel
