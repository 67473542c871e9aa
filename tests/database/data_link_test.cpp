// The data-link file: its text forms and how each provider and Data Source form becomes an ODBC
// connection.
#include <gtest/gtest.h>

#include <fstream>

#include "database/data_link.h"
#include "tests/support/test_folder.h"

namespace vantel {
namespace {

// The path under test runs from the file's bytes to the init string (initStringOfDataLink), to a
// map of properties (parseInitString), and on to an ODBC target (odbcTargetFor). The tests check
// the steps one by one, with connectionFor joining the last two. Installed drivers and platform
// conventions are passed in as plain lists, so the results do not depend on the machine that runs
// the tests. A link that cannot be mapped is expected to end in DataLinkError.
const std::vector<std::string> kFreeTdsOnly = {"FreeTDS", "SQLite", "SQLite3"};
// FreeTDS stands first and 17 before 18, so a result naming driver 18 shows that the position in
// the list does not decide.
const std::vector<std::string> kWithVendorDriver = {"FreeTDS", "ODBC Driver 17 for SQL Server",
                                                    "ODBC Driver 18 for SQL Server", "SQLite3"};

// The conventions of each platform, written out so that both are checked on either.
const DriverConventions kLinuxDrivers{{"FreeTDS"}, false};
// The names are in order of preference: the native client is taken before "SQL Server" when both
// are installed.
const DriverConventions kWindowsDrivers{{"SQL Server Native Client 11.0", "SQL Server"}, true};

// The defaults describe a Linux machine with FreeTDS as its only SQL Server driver. Relative
// SQLite paths are resolved against "/srv/vantel", which is why that folder appears in the
// expected strings. A DataLinkError passes through to the caller.
std::string connectionFor(const std::string& init, const std::vector<std::string>& drivers = kFreeTdsOnly,
                          const DriverConventions& conventions = kLinuxDrivers) {
  return odbcTargetFor(parseInitString(init), "/srv/vantel", drivers, conventions).connectionString;
}

// All forms must give the same init string as UTF-8, without line ends. Blank lines and ";"
// comments are skipped, the section name matches in either case, and the last line needs no line
// end.
TEST(DataLinkFile, FindsTheInitStringInEachTextForm) {
  const std::string init = "Provider=SQLite;Data Source=pos.db";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-16LE with BOM", test::dataLinkBytes(init, true)},
      {"UTF-8 without BOM", test::dataLinkBytes(init, false)},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + test::dataLinkBytes(init, false)},
      {"LF line ends, blank lines", "\n[oledb]\n\n; comment\n" + init + "\n"},
      {"section name in other case", "[OLEDB]\r\n" + init},
  };
  for (const auto& c : cases) {
    auto found = initStringOfDataLink(c.bytes);
    ASSERT_TRUE(found.has_value()) << c.name;
    EXPECT_EQ(*found, init) << c.name;
  }
  // Nothing found is an empty optional, not an exception: for no bytes at all, for a section
  // holding only a comment, and for an init string under another section's name.
  EXPECT_FALSE(initStringOfDataLink("").has_value());
  EXPECT_FALSE(initStringOfDataLink("[oledb]\r\n; only a comment\r\n").has_value());
  EXPECT_FALSE(initStringOfDataLink("[other]\r\n" + init).has_value());
}

TEST(DataLinkFile, DecodesNonAsciiUtf16) {
  // "Data Source=café" in UTF-16LE, "é" being U+00E9.
  std::string bytes = "\xFF\xFE";
  // Each ASCII character becomes its own byte followed by a zero byte, low byte first. The braces
  // append exactly two characters, so the zero is kept, where a C string would end at it.
  for (char c : std::string("[oledb]\r\nData Source=caf")) bytes += {c, '\0'};
  // U+00E9 is stored as E9 00 and must come out as the two UTF-8 bytes C3 A9; a decoder that
  // merely dropped the zero bytes would leave a lone E9.
  bytes += {'\xE9', '\0'};
  EXPECT_EQ(initStringOfDataLink(bytes).value(), "Data Source=caf\xC3\xA9");
}

// Keys come back in lower case and without outer blanks. A value loses its outer blanks and one
// pair of single or double quotes, inside which ";" and "=" are plain text and a doubled quote
// stands for one: 'it''s' gives it's.
TEST(DataLinkFile, ParsesInitStringProperties) {
  struct Case {
    const char* init;
    const char* key;
    const char* value;
  } cases[] = {
      {"Provider=SQLOLEDB.1;Password=abc", "password", "abc"},
      {"  USER ID  =  sa  ;", "user id", "sa"},
      {"Password=\"a;b=c\";User ID=x", "password", "a;b=c"},
      {"Password='it''s';User ID=x", "password", "it's"},
      {"Password=\"say \"\"hi\"\"\"", "password", "say \"hi\""},
      {"Password=  'quoted'  ;Data Source=x", "password", "quoted"},
      {"Initial Catalog=POS;Data Source=srv", "data source", "srv"},
      {"Persist Security Info=False;Initial Catalog=", "initial catalog", ""},
  };
  for (const auto& c : cases) {
    auto props = parseInitString(c.init);
    // The key is looked up first because the [] below would add a missing one with an empty value,
    // and the case that expects an empty value would then pass without the key having been parsed.
    ASSERT_TRUE(props.count(c.key)) << c.init;
    EXPECT_EQ(props[c.key], c.value) << c.init;
  }
}

// For FreeTDS the Data Source is taken apart: "tcp:" is dropped, "srv,1450" becomes server and
// port, and "(local)" or "." becomes 127.0.0.1. Without a port 1433 is written, except for a named
// instance such as srv\SQLEXPRESS, which gets no Port at all. Integrated Security puts
// Trusted_Connection in place of UID and PWD, while an empty password is still sent as PWD={}.
TEST(DataLinkFile, MapsProvidersAndDataSourceForms) {
  struct Case {
    std::string init;
    std::string expected;
  } cases[] = {
      {"Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=POS;User ID=sa;Password=pw",
       "DRIVER={FreeTDS};Server={srv};Port={1433};TDS_Version=7.4;ClientCharset=UTF-8;Timeout=4;Database={POS};UID={sa};PWD={pw};"},
      {"Provider=SQLOLEDB;Data Source=srv\\SQLEXPRESS;User ID=sa;Password=pw",
       "DRIVER={FreeTDS};Server={srv\\SQLEXPRESS};TDS_Version=7.4;ClientCharset=UTF-8;Timeout=4;UID={sa};PWD={pw};"},
      {"Provider=SQLNCLI11;Data Source=srv,1450;User ID=sa;Password=p}w",
       "DRIVER={FreeTDS};Server={srv};Port={1450};TDS_Version=7.4;ClientCharset=UTF-8;Timeout=4;UID={sa};PWD={p}w};"},
      {"Provider=SQLNCLI11;Data Source=srv,1450;User ID=sa;Password=\"a;{b}=c }\"",
       "DRIVER={FreeTDS};Server={srv};Port={1450};TDS_Version=7.4;ClientCharset=UTF-8;Timeout=4;UID={sa};PWD={a;{b}=c }};"},
      {"Provider=SQLNCLI10.1;Data Source=tcp:srv, 1450;Integrated Security=SSPI",
       "DRIVER={FreeTDS};Server={srv};Port={1450};TDS_Version=7.4;ClientCharset=UTF-8;Timeout=4;Trusted_Connection=Yes;"},
      {"Provider=MSOLEDBSQL;Data Source=(local);User ID=u;Password=",
       "DRIVER={FreeTDS};Server={127.0.0.1};Port={1433};TDS_Version=7.4;ClientCharset=UTF-8;Timeout=4;UID={u};PWD={};"},
      {"Provider=MSOLEDBSQL19.1;Data Source=.\\POS;User ID=u;Password=p",
       "DRIVER={FreeTDS};Server={127.0.0.1\\POS};TDS_Version=7.4;ClientCharset=UTF-8;Timeout=4;UID={u};PWD={p};"},
      {"provider=sqlite;data source=pos.db",
       "DRIVER={SQLite3};Database=/srv/vantel/pos.db;NoCreat=1;StepAPI=1;Timeout=1000;"},
      {"Provider=SQLite;Data Source=/var/lib/pos.db",
       "DRIVER={SQLite3};Database=/var/lib/pos.db;NoCreat=1;StepAPI=1;Timeout=1000;"},
  };
  // FreeTDS gets a "}" within a value as it stands, not doubled: the password p}w is expected as
  // PWD={p}w}.
  for (const auto& c : cases) EXPECT_EQ(connectionFor(c.init), c.expected) << c.init;

  // The vendor's driver reads a doubled "}" as one, and finds the default port itself.
  EXPECT_EQ(connectionFor("Provider=SQLOLEDB.1;Data Source=srv,1450;User ID=sa;Password=p}w", kWithVendorDriver),
            "DRIVER={ODBC Driver 18 for SQL Server};Server={srv,1450};Encrypt=no;UID={sa};PWD={p}}w};");
  EXPECT_EQ(connectionFor("Provider=SQLOLEDB.1;Data Source=srv;User ID=sa;Password=pw", kWithVendorDriver),
            "DRIVER={ODBC Driver 18 for SQL Server};Server={srv};Encrypt=no;UID={sa};PWD={pw};");
  // What FreeTDS cannot be given is said, without the value.
  try {
    // As FreeTDS gets braces undoubled, the "};" inside this password would look like the end of
    // the value and leave "y" to be read as something else, so the link is refused.
    connectionFor("Provider=SQLOLEDB.1;Data Source=srv;User ID=sa;Password=\"x};y\"");
    ADD_FAILURE() << "a password holding \"};\" was given to FreeTDS";
  } catch (const DataLinkError& error) {
    // The whole message is compared, so a change that added the password's value to it would fail
    // here.
    EXPECT_STREQ(error.what(), "The data link's password holds \"};\", which the FreeTDS driver cannot be given");
  }
}

// The highest numbered "ODBC Driver N for SQL Server" wins, then the names of the conventions in
// their order. Names match without regard to case, and the installed spelling is the one used, as
// "sql server" shows. FreeTDS counts only where the conventions name it, so on the Windows list it
// leaves nothing to choose.
TEST(DataLinkFile, ChoosesTheNewestSqlServerDriverOfThePlatform) {
  struct Case {
    std::vector<std::string> installed;
    const DriverConventions* conventions;
    const char* chosen;  // nullptr: none usable
  } cases[] = {
      {{"SQL Server", "ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server"}, &kWindowsDrivers,
       "ODBC Driver 18 for SQL Server"},
      {{"SQL Server", "ODBC Driver 17 for SQL Server", "SQL Server Native Client 11.0"}, &kWindowsDrivers,
       "ODBC Driver 17 for SQL Server"},
      {{"SQL Server", "SQL Server Native Client 11.0", "SQLite3 ODBC Driver"}, &kWindowsDrivers,
       "SQL Server Native Client 11.0"},
      {{"SQLite3 ODBC Driver", "sql server"}, &kWindowsDrivers, "sql server"},
      {{"FreeTDS", "SQLite3 ODBC Driver"}, &kWindowsDrivers, nullptr},
      {{"SQL Server", "FreeTDS"}, &kLinuxDrivers, "FreeTDS"},
      {{"FreeTDS", "ODBC Driver 18 for SQL Server"}, &kLinuxDrivers, "ODBC Driver 18 for SQL Server"},
  };
  for (const auto& c : cases) {
    const std::string init = "Provider=SQLOLEDB.1;Data Source=srv;User ID=u;Password=p";
    if (c.chosen == nullptr) {
      // There is no chosen name to print here, so the first installed driver identifies the case.
      EXPECT_THROW(connectionFor(init, c.installed, *c.conventions), DataLinkError) << c.installed.front();
    } else {
      // The closing "};" makes the whole name count; without it "FreeTDS" would also accept a
      // longer name that begins the same way.
      EXPECT_TRUE(connectionFor(init, c.installed, *c.conventions).starts_with("DRIVER={" + std::string(c.chosen) + "};"))
          << c.chosen;
    }
  }
}

// These drivers resolve ".", "(local)" and the tcp:, np: and lpc: prefixes themselves, so the Data
// Source must reach them unchanged, port included. Encrypt=no is written out rather than left off,
// since newer Microsoft drivers encrypt by default.
TEST(DataLinkFile, WindowsDriversTakeTheDataSourceAsWrittenAndEncryptOnlyWhenAsked) {
  // The older driver is listed first, yet each expected string names the native client, which the
  // conventions prefer.
  const std::vector<std::string> native = {"SQL Server", "SQL Server Native Client 11.0"};
  struct Case {
    std::string init;
    std::string expected;
  } cases[] = {
      {"Provider=SQLOLEDB.1;Data Source=.\\SQLEXPRESS;Initial Catalog=POS;Integrated Security=SSPI",
       "DRIVER={SQL Server Native Client 11.0};Server={.\\SQLEXPRESS};Encrypt=no;Database={POS};Trusted_Connection=Yes;"},
      {"Provider=SQLNCLI11;Data Source=(local);User ID=sa;Password=pw",
       "DRIVER={SQL Server Native Client 11.0};Server={(local)};Encrypt=no;UID={sa};PWD={pw};"},
      {"Provider=SQLOLEDB;Data Source=tcp:srv,1450;User ID=sa;Password=pw",
       "DRIVER={SQL Server Native Client 11.0};Server={tcp:srv,1450};Encrypt=no;UID={sa};PWD={pw};"},
      {"Provider=SQLOLEDB;Data Source=np:\\\\srv\\pipe\\sql\\query;User ID=sa;Password=pw",
       "DRIVER={SQL Server Native Client 11.0};Server={np:\\\\srv\\pipe\\sql\\query};Encrypt=no;UID={sa};PWD={pw};"},
      {"Provider=SQLOLEDB;Data Source=lpc:POSPC\\SQLEXPRESS;User ID=sa;Password=pw",
       "DRIVER={SQL Server Native Client 11.0};Server={lpc:POSPC\\SQLEXPRESS};Encrypt=no;UID={sa};PWD={pw};"},
      {"Provider=MSOLEDBSQL;Data Source=srv;Use Encryption for Data=True;Trust Server Certificate=True;User ID=u;Password=p",
       "DRIVER={SQL Server Native Client 11.0};Server={srv};Encrypt=yes;TrustServerCertificate=yes;UID={u};PWD={p};"},
  };
  for (const auto& c : cases) EXPECT_EQ(connectionFor(c.init, native, kWindowsDrivers), c.expected) << c.init;
  // FreeTDS keeps its own addressing, and encrypts when the data link asks for it.
  EXPECT_EQ(connectionFor("Provider=SQLOLEDB;Data Source=srv;Use Encryption for Data=True;User ID=u;Password=p"),
            "DRIVER={FreeTDS};Server={srv};Port={1433};TDS_Version=7.4;ClientCharset=UTF-8;Timeout=4;Encryption=require;UID={u};PWD={p};");
}

// A relative path is joined to the folder and its ".." steps are folded, so "dados/../pos.db"
// becomes "/srv/vantel/pos.db" although no "dados" is created here. A path with a root is left
// alone, and non-ASCII names keep their UTF-8 bytes.
TEST(DataLinkFile, SQLiteFilesAreAnchoredOnlyWithoutARoot) {
  struct Case {
    const char* source;
    const char* database;
  } cases[] = {
      {"pos.db", "/srv/vantel/pos.db"},
      {"dados/../pos.db", "/srv/vantel/pos.db"},
      {"/var/lib/pos.db", "/var/lib/pos.db"},
      {"Restaura\xC3\xA7\xC3\xA3o/pos.db", "/srv/vantel/Restaura\xC3\xA7\xC3\xA3o/pos.db"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(connectionFor(std::string("Provider=SQLite;Data Source=") + c.source, {"SQLite3"}),
              std::string("DRIVER={SQLite3};Database=") + c.database + ";NoCreat=1;StepAPI=1;Timeout=1000;")
        << c.source;
  }
}

// The provider is unknown, empty or absent, or the SQLite source is missing or holds a ";". The
// SQLite path is written without braces, so a ";" in it would end the value early.
TEST(DataLinkFile, RefusesWhatCannotBecomeAConnection) {
  const char* bad[] = {
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=pos.mdb",
      "Provider=;Data Source=srv",
      "Data Source=srv",
      "Provider=SQLite",
      "Provider=SQLite;Data Source='a;b.db'",
  };
  for (const char* init : bad) {
    // The default driver list includes SQLite3, so the SQLite cases are refused for their Data
    // Source and not for want of a driver.
    EXPECT_THROW(connectionFor(init), DataLinkError) << init;
  }
  // This link is complete; it is refused because the only installed driver is not one for SQL
  // Server.
  EXPECT_THROW(odbcTargetFor(parseInitString("Provider=SQLOLEDB;Data Source=s"), "/", {"SQLite3"}, kLinuxDrivers),
               DataLinkError);
}

TEST(DataLinkFile, MissingFileIsAnError) {
  test::TempFolder folder;
  // The folder is new and empty, so there is no such file, and loading must throw rather than
  // return an empty target.
  EXPECT_THROW(loadDataLink(folder / "Vantel.UDL", folder.path(), kFreeTdsOnly), DataLinkError);
}

// What the log and the status view are told of a data link: its kind and server, and a driver's
// message without the data link's credentials wherever they stand as words of their own.
TEST(DataLinkFile, TellsTheDatabaseWithoutItsCredentials) {
  OdbcTarget target = odbcTargetFor(
      parseInitString("Provider=SQLOLEDB;Data Source=pos\\SQLEXPRESS;User ID=sa;Password=x9!z"), "/", kFreeTdsOnly,
      kLinuxDrivers);
  EXPECT_EQ(target.server, "pos\\SQLEXPRESS");
  // The user name comes before the password, and the password is kept in its plain form, as a
  // driver's message would repeat it.
  EXPECT_EQ(target.credentials, (std::vector<std::string>{"sa", "x9!z"}));
  struct Case {
    std::string message;
    std::string told;
  } cases[] = {
      {"Login failed for user 'sa'.", "Login failed for user '***'."},
      {"sa: wrong password x9!z", "***: wrong password ***"},
      {"Cannot open database \"pos\" requested by the login. Usage: sa", "Cannot open database \"pos\" requested by the login. Usage: ***"},
      {"salt and visa", "salt and visa"},
  };
  // A credential is replaced between quotes, before a colon or at the end of the text, but not
  // inside a longer word: "sa" stays in "salt" and "visa".
  for (const Case& c : cases) EXPECT_EQ(credentialsRemoved(c.message, target.credentials), c.told) << c.message;

  test::TempFolder folder;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the summary reads it.
  std::ofstream(folder / "Vantel.UDL") << "[oledb]\r\nProvider=SQLite;Data Source=pos.db\r\n";
  DataLinkSummary summary = summarizeDataLink(folder / "Vantel.UDL");
  EXPECT_EQ(summary.kind, DatabaseKind::SQLite);
  // The summary tells the Data Source as written, not the full path that a connection would use.
  EXPECT_EQ(summary.server, "pos.db");
}

}  // namespace
}  // namespace vantel
