// The Windows layer under a real Windows API (run under Wine by run-windows-tests): the user's
// regional settings, paths with non-ASCII folders through every file the program reads or writes,
// the executable's own path, and a port that another program holds.
#include <gtest/gtest.h>
#include <windows.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdlib>
#include <fstream>

#include "app/settings_file.h"
#include "base/application_folder.h"
#include "base/file_identity.h"
#include "base/text_encoding.h"
#include "database/data_link.h"
#include "database/regional_settings.h"
#include "service/ByteUtils.h"
#include "service/amount_text.h"
#include "tests/support/test_folder.h"
#include "web/http/http_server.h"

namespace vantel {
namespace {

// Compares what the program's own helpers make of Windows settings, paths and ports with what the
// Windows API reports or with fixed expected bytes. The two helpers at the top ask the API
// directly and turn its UTF-16 into UTF-8, so the regional test has a reading to compare with. The
// path test carries one accented folder from creation through the data link, an image and the
// settings file, each step using what the earlier ones left there. The network test never runs its
// io_context, since opening, binding and listening are synchronous.
std::string localeText(const wchar_t* locale, LCTYPE type) {
  wchar_t buffer[128] = {0};
  GetLocaleInfoEx(locale, type, buffer, 128);
  // wchar_t is 16 bits wide on Windows, so the cast only changes the type and the units stay the
  // same.
  return utf16ToUtf8(reinterpret_cast<const char16_t*>(buffer));
}

std::string userLocaleName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {0};
  GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  return utf16ToUtf8(reinterpret_cast<const char16_t*>(name));
}

TEST(WindowsRegionalSettings, AreTheUsersOwn) {
  // run-windows-tests starts Wine under a chosen Unix locale and names the Windows locale it expects.
  if (const char* expected = std::getenv("VANTEL_EXPECTED_USER_LOCALE")) {
    // Checked only when the variable is set; without it the test still compares the settings below
    // with the API.
    EXPECT_EQ(userLocaleName(), expected);
  }
  const RegionalSettings& host = hostRegionalSettings();
  EXPECT_EQ(host.currencySymbol, localeText(LOCALE_NAME_USER_DEFAULT, LOCALE_SCURRENCY));
  EXPECT_EQ(host.decimalSeparator, localeText(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL));
  EXPECT_EQ(host.currencyDecimalSeparator, localeText(LOCALE_NAME_USER_DEFAULT, LOCALE_SMONDECIMALSEP));
  // The thousand separator is held to the monetary one, which Windows keeps apart from the
  // separator for plain numbers.
  EXPECT_EQ(host.thousandSeparator, localeText(LOCALE_NAME_USER_DEFAULT, LOCALE_SMONTHOUSANDSEP));
  // Without LOCALE_RETURN_NUMBER the API gives even numeric settings as digits in text, so the
  // number fields are turned into text to compare.
  EXPECT_EQ(std::to_string(host.positiveCurrencyFormat), localeText(LOCALE_NAME_USER_DEFAULT, LOCALE_ICURRENCY));
  EXPECT_EQ(std::to_string(host.negativeCurrencyFormat), localeText(LOCALE_NAME_USER_DEFAULT, LOCALE_INEGCURR));
  EXPECT_EQ(std::to_string(host.currencyDecimals), localeText(LOCALE_NAME_USER_DEFAULT, LOCALE_ICURRDIGITS));
}

TEST(WindowsRegionalSettings, NamedLocalesWriteTheirAmounts) {
  // The first expected text is split after \xA0 because a hex escape takes every hex digit that
  // follows, and "234" would join it. The amount 0.125 is a tie between two cents: the expected
  // text is 0,12, where rounding half up would give 0,13.
  struct Case {
    const char* locale;
    const char* amount;
    const char* text;
  } cases[] = {
      // "1 234 €" with a no-break space between groups; the amount text drops the plain space
      // between number and symbol.
      {"pt-PT", "1234.5", "1\xC2\xA0" "234,50\xE2\x82\xAC"},
      {"pt-PT", "0.125", "0,12\xE2\x82\xAC"},
      {"en-US", "1234567.891", "$1,234,567.89"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(amountText(Currency::fromDecimalText(c.amount), RegionalSettings::fromLocale(c.locale)), c.text)
        << c.locale << " " << c.amount;
  }
  // An unknown name must throw and not fall back to some other locale, while "C" is accepted and
  // uses a point.
  EXPECT_THROW(RegionalSettings::fromLocale("xx-not-a-locale"), std::runtime_error);
  RegionalSettings invariant = RegionalSettings::fromLocale("C");
  EXPECT_EQ(invariant.decimalSeparator, ".");
}

// In Windows notation a final 0 repeats the last group: "3;0" writes 1,234,567 and "3;2;0" writes
// 12,34,567, while "3" alone groups once, as 1234,567. The vector says it the other way round: its
// last size repeats unless a 0 follows, so "3" becomes {3, 0}.
TEST(WindowsRegionalSettings, GroupingInWindowsNotation) {
  struct Case {
    const char* text;
    std::vector<int> grouping;
  } cases[] = {{"3;0", {3}}, {"3", {3, 0}}, {"3;2;0", {3, 2}}, {"0", {0}}, {"", {3}}};
  for (const auto& c : cases) EXPECT_EQ(groupingFromWindows(c.text), c.grouping) << c.text;
}

TEST(WindowsDrivers, ChoosesAmongWindowsDriversAndPassesTheDataSourceAsWritten) {
  std::vector<std::string> installed = {"SQL Server", "SQLite3 ODBC Driver"};
  OdbcTarget target = odbcTargetFor(parseInitString("Provider=SQLOLEDB.1;Data Source=.\\SQLEXPRESS;Integrated Security=SSPI"),
                                    "C:\\Vantel", installed);
  EXPECT_EQ(target.connectionString, "DRIVER={SQL Server};Server={.\\SQLEXPRESS};Encrypt=no;Trusted_Connection=Yes;");
  // Unlike the server name above, a relative SQLite file is joined to the folder, and the expected
  // string has forward slashes and UTF-8 bytes.
  target = odbcTargetFor(parseInitString("Provider=SQLite;Data Source=demo.db"),
                         pathFromUtf8("C:\\Programas\\Restaura\xC3\xA7\xC3\xA3o"), installed);
  EXPECT_EQ(target.connectionString,
            "DRIVER={SQLite3 ODBC Driver};Database=C:/Programas/Restaura\xC3\xA7\xC3\xA3o/demo.db;NoCreat=1;StepAPI=1;"
            "Timeout=1000;");
  // With no SQLite driver installed the call must throw, not settle for the SQL Server driver.
  EXPECT_THROW(odbcTargetFor(parseInitString("Provider=SQLite;Data Source=demo.db"), "C:\\Vantel", {"SQL Server"}),
               DataLinkError);
}

TEST(WindowsPaths, NonAsciiFoldersWorkForEveryFileTheProgramTouches) {
  test::TempFolder temp;
  const std::filesystem::path folder = temp.path() / pathFromUtf8("Restaura\xC3\xA7\xC3\xA3o \xE2\x82\xAC");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // The folder exists under its UTF-16 name for Windows itself.
  std::wstring wide = folder.wstring();
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
  // Proves the UTF-8 bytes were decoded: taken one byte per character, ç would have become two
  // characters and the name would not be found.
  EXPECT_NE(wide.find(L"Restaura\u00E7\u00E3o \u20AC"), std::wstring::npos);

  test::writeFile(folder / kDataLinkFileName, test::dataLinkBytes("Provider=SQLite;Data Source=pos.db"));
  OdbcTarget target = loadDataLink(folder / kDataLinkFileName, folder, {"SQLite3 ODBC Driver"});
  EXPECT_EQ(target.sqliteFile, folder / "pos.db");
  // The semicolon in the searched text shows that the path ends at the file name.
  EXPECT_NE(target.connectionString.find("Restaura\xC3\xA7\xC3\xA3o \xE2\x82\xAC/pos.db;"), std::string::npos);

  test::writeFile(folder / "logotipo.png", std::string(3000, 'x'));
  EXPECT_EQ(FileToByteArray(folder / "logotipo.png").size(), 3000u);
  std::optional<FileIdentity> identity = fileIdentityOf(folder / "logotipo.png");
  ASSERT_TRUE(identity.has_value());
  EXPECT_TRUE(identity->regular);
  EXPECT_EQ(identity->size, 3000);
  EXPECT_FALSE(fileIdentityOf(folder / "missing.png").has_value());
  EXPECT_TRUE(fileIdentityOf(folder)->directory);
  try {
    FileToByteArray(folder / "missing.png");
    ADD_FAILURE() << "a missing file was read";
  } catch (const InOutError& e) {
    // The message names the file without its folder. An exception of another type would leave the
    // try block and fail the test.
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"missing.png\". No such file or directory");
  }

  writePort(folder / kSettingsFileName, 2101);
  EXPECT_EQ(readPort(folder / kSettingsFileName), 2101);
}

TEST(WindowsPaths, TheExecutablesOwnPath) {
  std::filesystem::path exe = executablePath();
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_EQ(exe.extension(), ".exe");
  EXPECT_TRUE(std::filesystem::is_regular_file(exe));
}

TEST(WindowsNetwork, APortAnotherProgramHoldsFailsTheStartAndOursIsNotShared) {
  asio::io_context io;
  // A free port, found by binding to port 0 (the server itself takes only ports 1 to 65535).
  auto freePort = [&io] {
    // The probe closes when the lambda returns, which frees the port number for the server to
    // bind.
    asio::ip::tcp::acceptor probe(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return probe.local_endpoint().port();
  };
  asio::ip::tcp::acceptor other(io, asio::ip::tcp::endpoint(asio::ip::address_v4::any(), 0));
  const int taken = other.local_endpoint().port();
  http::HttpServer server;
  try {
    server.start(taken);
    ADD_FAILURE() << "started on a port another program listens on";
  } catch (const http::HttpServerError& e) {
    EXPECT_EQ(std::string(e.what()), http::kPortInUseMessage);
  }
  // A failed start must leave the server inactive, because the same object is started again below.
  EXPECT_FALSE(server.isActive());
  other.close();

  // Once it listens, no other program takes its port, even one that asks to reuse addresses.
  server.start(freePort());
  // Stops here if the server is not listening, since the bind below would then prove nothing.
  ASSERT_TRUE(server.isActive());
  asio::ip::tcp::acceptor intruder(io);
  // Opened apart from its bind because reuse_address has to be set in between. On Windows that
  // option can let a second socket bind a port already in use, so this is the hardest case to
  // refuse.
  intruder.open(asio::ip::tcp::v4());
  intruder.set_option(asio::socket_base::reuse_address(true));
  asio::error_code error;
  intruder.bind(asio::ip::tcp::endpoint(asio::ip::address_v4::any(), static_cast<unsigned short>(server.boundPort())),
                error);
  EXPECT_TRUE(error) << "another socket was bound to the server's port";
  server.stop();
}

}  // namespace
}  // namespace vantel
