// The database visit against real SQLite databases through the ODBC driver manager and driver.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "database/call_deadline.h"
#include "database/database_visit.h"
#include "database/odbc_environment.h"
#include "tests/support/loopback.h"
#include "tests/support/test_folder.h"
#include "tests/support/threads_test.h"

// Where the driver manager keeps its system configuration (it honours ODBCSYSINI and ODBCINSTINI).
extern "C" char* odbcinst_system_file_path(char* buffer);
extern "C" char* odbcinst_system_file_name(char* buffer);

namespace vantel {
namespace {

using test::ServiceFolder;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Far beyond the time-out of a database call, far below the drivers' own default waits.
constexpr auto kGenerousWait = 25s;

TEST(DatabaseVisit, CannotOpenWithoutAUsableDataLink) {
  ServiceFolder folder;
  struct Case {
    const char* name;
    std::string udl;  // "" removes the file
  } cases[] = {
      {"no data-link file", ""},
      {"unknown provider", test::dataLinkBytes("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=pos.mdb")},
      {"missing database file", test::dataLinkBytes("Provider=SQLite;Data Source=nowhere.db")},
      {"unreachable SQL Server",
       test::dataLinkBytes("Provider=SQLOLEDB.1;Data Source=127.0.0.1," + std::to_string(test::freeLoopbackPort()) +
                           ";Initial Catalog=POS;User ID=sa;Password=secret")},
  };
  for (const auto& c : cases) {
    if (c.udl.empty()) {
      std::filesystem::remove(folder.path() / "Vantel.UDL");
    } else {
      test::writeFile(folder.path() / "Vantel.UDL", c.udl);
    }
    DatabaseVisit visit;
    EXPECT_FALSE(visit.open()) << c.name;
    EXPECT_THROW(visit.openQuery(), DatabaseError) << c.name;
  }
  // The driver would have created an empty database; it must not.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "nowhere.db"));
}

TEST(DatabaseVisit, DataLinkIsReadAfreshAtEveryVisit) {
  ServiceFolder folder;
  test::SqliteFixtureDb other(folder.path() / "other.db");
  folder.db().exec("CREATE TABLE marker(name text); INSERT INTO marker VALUES ('first');");
  other.exec("CREATE TABLE marker(name text); INSERT INTO marker VALUES ('second');");
  auto read = [] {
    DatabaseVisit visit;
    EXPECT_TRUE(visit.open());
    visit.setStatement({"SELECT name FROM marker"});
    visit.openQuery();
    return visit.asText("NAME");
  };
  EXPECT_EQ(read(), "first");
  folder.useDatabase("other.db");
  EXPECT_EQ(read(), "second");
  // A database file replaced under the same name is not served from a pooled connection to the old one.
  std::filesystem::rename(folder.path() / "other.db", folder.path() / "old.db");
  std::filesystem::copy_file(folder.databaseFile(), folder.path() / "other.db");
  EXPECT_EQ(read(), "first");

  // A data-link file left unchanged for a while is kept between visits; rewriting it in place with
  // as many bytes, or removing it, still takes effect at the next visit.
  test::SqliteFixtureDb third(folder.path() / "third.db");
  third.exec("CREATE TABLE marker(name text); INSERT INTO marker VALUES ('third');");
  folder.useDatabase("old.db");
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(read(), "second");
  EXPECT_EQ(read(), "second");
  folder.useDatabase("third.db");
  EXPECT_EQ(read(), "third");
  std::filesystem::remove(folder.path() / "Vantel.UDL");
  DatabaseVisit visit;
  EXPECT_FALSE(visit.open());
}

TEST(DatabaseVisit, BindsParametersByNameWithoutPastingValues) {
  ServiceFolder folder;
  folder.db().exec(
      "CREATE TABLE t(k text, n int);"
      "INSERT INTO t VALUES ('', 1), (NULL, 2), ('O''Brien; DROP TABLE t', 3), ('Água €', 4);");
  struct Case {
    std::string key;
    const char* expected;
  } cases[] = {
      {"", "1"},  // an empty text is an empty text, never NULL
      {"O'Brien; DROP TABLE t", "3"},
      {"Água €", "4"},
      {"nobody", ""},
  };
  for (const auto& c : cases) {
    DatabaseVisit visit;
    ASSERT_TRUE(visit.open());
    visit.setStatement({"SELECT n FROM t", "WHERE k = :key AND n > :MIN"});
    visit.bindText("KEY", c.key);
    visit.bindInteger("min", 0);
    visit.openQuery();
    EXPECT_EQ(visit.eof() ? "" : visit.asText("n"), std::string(c.expected)) << c.key;
  }
  EXPECT_EQ(folder.db().scalar("SELECT count(*) FROM t"), "4");

  DatabaseVisit visit;
  ASSERT_TRUE(visit.open());
  visit.setStatement({"SELECT n FROM t WHERE k = :key"});
  EXPECT_THROW(visit.bindText("other", "x"), DatabaseError);
  EXPECT_THROW(visit.openQuery(), DatabaseError);  // :key has no value
}

TEST(DatabaseVisit, ReadsValuesByColumnNameWithConversions) {
  ServiceFolder folder;
  folder.db().exec(
      "CREATE TABLE v(i int, r real, m money, s varchar(20));"
      "INSERT INTO v VALUES (-7, 2.125, 1234.5, 'x'), (NULL, NULL, NULL, NULL);");
  DatabaseVisit visit;
  ASSERT_TRUE(visit.open());
  visit.setStatement({"SELECT i, r, m, s, SUM(r) AS total FROM v GROUP BY i, r, m, s ORDER BY i DESC"});
  visit.openQuery();
  ASSERT_FALSE(visit.eof());
  EXPECT_EQ(visit.asInteger("I"), -7);
  EXPECT_EQ(visit.asText("i"), "-7");
  EXPECT_EQ(visit.asText("r"), "2.125");
  EXPECT_EQ(visit.asCurrency("m").scaled, 12345000);
  EXPECT_EQ(visit.asText("S"), "x");
  EXPECT_THROW(visit.asText("absent"), DatabaseError);
  visit.next();
  ASSERT_FALSE(visit.eof());
  EXPECT_EQ(visit.asInteger("i"), 0);
  EXPECT_EQ(visit.asText("s"), "");
  EXPECT_EQ(visit.asFloat("r"), 0.0);
  EXPECT_EQ(visit.asCurrency("total").scaled, 0);
  visit.next();
  EXPECT_TRUE(visit.eof());
}

TEST(DatabaseVisit, SQLiteValuesKeepTheirOwnTypeInBothWaysOfReading) {
  ServiceFolder folder;
  // A numeric column holds whatever was stored in it; each row's value is read by its own type.
  struct Case {
    const char* stored;  // SQL literal
    const char* text;
    std::optional<std::int32_t> integer;  // nothing: not readable as an integer
  } cases[] = {
      {"12", "12", 12},
      {"-7", "-7", -7},
      {"2.5", "2.5", 2},  // rounded half to even
      {"3.5", "3.5", 4},
      {"NULL", "", 0},
      {"'abc'", "abc", std::nullopt},
      {"' 15'", "15", 15},  // stored as the integer it spells
      {"'1e3'", "1000", 1000},
      {"'2147483648'", "2147483648", std::nullopt},
      {"'a very long text kept in a numeric column, longer than any number could ever be written "
       "in it, and longer than that again'",
       "a very long text kept in a numeric column, longer than any number could ever be written in it, and "
       "longer than that again",
       std::nullopt},
      {"'short'", "short", std::nullopt},  // after the long one: the row's storage is reused
  };
  std::string rows;
  for (size_t i = 0; i < std::size(cases); ++i) {
    rows += (i == 0 ? "" : ", ") + std::string("(") + std::to_string(i) + ", " + cases[i].stored + ", 'x')";
  }
  folder.db().exec("CREATE TABLE v(k int, n int, s text); INSERT INTO v VALUES " + rows + ";");
  // Numbers only: fetched a block of rows at a time. With a text column: one value at a time.
  for (const char* statement : {"SELECT n FROM v ORDER BY k", "SELECT n, s FROM v ORDER BY k"}) {
    DatabaseVisit visit;
    ASSERT_TRUE(visit.open());
    visit.setStatement({statement});
    visit.openQuery();
    for (const auto& c : cases) {
      ASSERT_FALSE(visit.eof()) << statement;
      EXPECT_EQ(visit.asText("n"), c.text) << statement << ": " << c.stored;
      if (c.integer) {
        EXPECT_EQ(visit.asInteger("N"), *c.integer) << statement << ": " << c.stored;
      } else {
        EXPECT_THROW(visit.asInteger("N"), ConversionError) << statement << ": " << c.stored;
      }
      visit.next();
    }
    EXPECT_TRUE(visit.eof()) << statement;
  }
}

TEST(DatabaseVisit, ReadsLongNumericResultsAcrossFetchBlocks) {
  ServiceFolder folder;
  folder.db().exec(
      "CREATE TABLE n(i int, r real);"
      "WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k WHERE x < 150) "
      "INSERT INTO n SELECT x, CASE WHEN x % 10 = 0 THEN NULL ELSE x / 4.0 END FROM k;");
  DatabaseVisit visit;
  ASSERT_TRUE(visit.open());
  visit.setStatement({"SELECT i, r FROM n ORDER BY i"});
  visit.openQuery();
  int expected = 1;
  for (; !visit.eof(); visit.next(), ++expected) {
    ASSERT_EQ(visit.asInteger("i"), expected);
    EXPECT_EQ(visit.asText("r"), expected % 10 == 0 ? "" : formatGeneral(expected / 4.0, "."));
  }
  EXPECT_EQ(expected, 151);
  // The same visit runs another statement afterwards, with texts this time.
  visit.setStatement({"SELECT 'x' || i AS t FROM n WHERE i = :i"});
  visit.bindInteger("i", 42);
  visit.openQuery();
  ASSERT_FALSE(visit.eof());
  EXPECT_EQ(visit.asText("t"), "x42");
}

TEST(DatabaseVisit, ReportsTheDatabaseMessageWithoutPrefixes) {
  ServiceFolder folder;
  DatabaseVisit visit;
  ASSERT_TRUE(visit.open());
  visit.setStatement({"SELECT * FROM missing_table"});
  try {
    visit.openQuery();
    FAIL() << "expected an error";
  } catch (const DatabaseError& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("no such table: missing_table"), std::string::npos) << message;
    EXPECT_NE(message.front(), '[') << message;
  }
}

TEST(DatabaseVisit, UncommittedTransactionIsRolledBackAtClose) {
  ServiceFolder folder;
  folder.db().exec("CREATE TABLE t(n int);");
  {
    DatabaseVisit visit;
    ASSERT_TRUE(visit.open());
    visit.beginTransaction();
    visit.setStatement({"INSERT INTO t VALUES (:n)"});
    visit.bindInteger("n", 1);
    visit.execute();
  }
  {
    DatabaseVisit visit;  // likely the same pooled connection: it must be back in autocommit
    ASSERT_TRUE(visit.open());
    visit.setStatement({"INSERT INTO t VALUES (2)"});
    visit.execute();
  }
  EXPECT_EQ(folder.db().scalar("SELECT group_concat(n) FROM t"), "2");
}

// One read and one write, each in its own visit: the value read, "written", or "timed out".
std::string readOne() {
  DatabaseVisit visit;
  if (!visit.open()) return "no connection";
  visit.setStatement({"SELECT n FROM t"});
  try {
    visit.openQuery();
  } catch (const DatabaseTimeout&) {
    return "timed out";
  }
  return visit.asText("n");
}
std::string writeOne() {
  DatabaseVisit visit;
  if (!visit.open()) return "no connection";
  try {
    visit.beginTransaction();
    visit.setStatement({"UPDATE t SET n = n + 1"});
    visit.execute();
    visit.commit();
  } catch (const DatabaseTimeout&) {
    return "timed out";
  }
  return "written";
}

THREADS_TEST(DatabaseVisit, GivesUpOnALockedDatabaseAndRecovers) {
  ServiceFolder folder;
  folder.db().exec("CREATE TABLE t(n int); INSERT INTO t VALUES (1);");
  // A first visit leaves its connection in the pool: the visits under the lock reuse it.
  ASSERT_EQ(readOne(), "1");

  folder.db().exec("BEGIN EXCLUSIVE");
  auto read = std::async(std::launch::async, readOne);
  auto write = std::async(std::launch::async, writeOne);
  const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
  bool readGaveUp = read.wait_until(deadline) == std::future_status::ready;
  bool writeGaveUp = write.wait_until(deadline) == std::future_status::ready;
  folder.db().exec("COMMIT");  // a visit still waiting ends now instead of after the driver's own wait
  EXPECT_TRUE(readGaveUp);
  EXPECT_TRUE(writeGaveUp);
  EXPECT_EQ(read.get(), "timed out");
  EXPECT_EQ(write.get(), "timed out");

  EXPECT_EQ(writeOne(), "written");
  EXPECT_EQ(readOne(), "2");
}

THREADS_TEST(DatabaseVisit, GivesUpOnASqlServerThatNeverAnswers) {
  ServiceFolder folder;
  test::SilentListener server;
  test::writeFile(folder.path() / "Vantel.UDL",
                  test::dataLinkBytes("Provider=SQLOLEDB.1;Data Source=127.0.0.1," + std::to_string(server.port()) +
                                      ";Initial Catalog=POS;User ID=sa;Password=secret"));
  auto opened = std::async(std::launch::async, [] {
    DatabaseVisit visit;
    return visit.open();
  });
  bool gaveUp = opened.wait_for(kGenerousWait) == std::future_status::ready;
  server.close();  // a login still waiting ends now
  EXPECT_TRUE(gaveUp);
  EXPECT_FALSE(opened.get());
}

// One deadline bounds every step of a call: a step due after it does not start (the connection
// stays sound, the unfinished transaction is rolled back), and a login gets only what is left.
TEST(DatabaseVisit, TheCallsDeadlineBoundsEveryStep) {
  ServiceFolder folder;
  folder.db().exec("CREATE TABLE t(n int); INSERT INTO t VALUES (1);");
  {
    CallDeadline none = CallDeadline::passed();
    DatabaseVisit visit;
    EXPECT_FALSE(visit.open());
  }
  struct Case {
    const char* name;
    bool inTransaction;
    bool commitLate;  // the deadline passes before the commit, not before the statement
  } cases[] = {{"statement", false, false}, {"statement in a transaction", true, false}, {"commit", true, true}};
  for (const Case& c : cases) {
    DatabaseVisit visit;
    ASSERT_TRUE(visit.open()) << c.name;
    if (c.inTransaction) visit.beginTransaction();
    visit.setStatement({"INSERT INTO t VALUES (2)"});
    if (c.commitLate) visit.execute();
    CallDeadline none = CallDeadline::passed();
    EXPECT_THROW(c.commitLate ? visit.commit() : visit.execute(), DatabaseTimeout) << c.name;
    visit.close();
    EXPECT_EQ(folder.db().scalar("SELECT group_concat(n) FROM t"), "1") << c.name;
  }
  EXPECT_EQ(readOne(), "1");  // the connections given back are sound

  test::SilentListener server;
  test::writeFile(folder.path() / "Vantel.UDL",
                  test::dataLinkBytes("Provider=SQLOLEDB.1;Data Source=127.0.0.1," + std::to_string(server.port()) +
                                      ";Initial Catalog=POS;User ID=sa;Password=secret"));
  auto opened = std::async(std::launch::async, [] {
    CallDeadline deadline(CallDeadline::Clock::now() + 1s);
    auto started = std::chrono::steady_clock::now();
    DatabaseVisit visit;
    bool open = visit.open();
    return std::make_pair(open, std::chrono::steady_clock::now() - started);
  });
  bool gaveUp = opened.wait_for(kGenerousWait) == std::future_status::ready;
  server.close();
  ASSERT_TRUE(gaveUp);
  auto [open, took] = opened.get();
  EXPECT_FALSE(open);
  // The login's own time-out is 4 s; the call had 1 s left (the driver counts whole seconds).
  EXPECT_LT(took, 3500ms);
}

// The test program's environment for a child, with the runtime folder replaced and, when given,
// the folder of the system's driver configuration.
std::vector<std::string> childEnvironment(const fs::path& runtimeFolder, const fs::path& systemConfiguration) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("XDG_RUNTIME_DIR=") || entry.starts_with("ODBCSYSINI=") || entry.starts_with("ODBCINSTINI=")) {
      continue;
    }
    env.emplace_back(entry);
  }
  env.push_back("XDG_RUNTIME_DIR=" + runtimeFolder.string());
  if (!systemConfiguration.empty()) env.push_back("ODBCSYSINI=" + systemConfiguration.string());
  return env;
}

// A system driver configuration folder as this machine's, but switching the driver manager's
// pooling on for every program.
class PoolingSystemConfiguration {
 public:
  PoolingSystemConfiguration() {
    char dir[FILENAME_MAX + 1] = {0};
    char name[FILENAME_MAX + 1] = {0};
    fs::path system = fs::path(odbcinst_system_file_path(dir)) / odbcinst_system_file_name(name);
    std::ifstream in(system, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    test::writeFile(folder_ / "odbcinst.ini", text + "\n[ODBC]\nPooling=Yes\n");
  }
  const fs::path& path() const { return folder_.path(); }

 private:
  test::TempFolder folder_;
};

// A running odbc_environment_probe: a process that made the ODBC environment and waits to end.
class EnvironmentProbe {
 public:
  explicit EnvironmentProbe(const fs::path& runtimeFolder, const fs::path& systemConfiguration = {},
                            const fs::path& database = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> env = childEnvironment(runtimeFolder, systemConfiguration);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = VANTEL_ODBC_ENVIRONMENT_PROBE;
    std::string argument = database.string();
    char* argv[] = {program.data(), database.empty() ? nullptr : argument.data(), nullptr};
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    folder_ = readLine();
    sqlite_ = readLine();
    if (!database.empty()) database_ = readLine();
  }
  ~EnvironmentProbe() {
    if (pid_ > 0) kill();
    ::close(input_);
    ::close(output_);
  }
  EnvironmentProbe(const EnvironmentProbe&) = delete;
  EnvironmentProbe& operator=(const EnvironmentProbe&) = delete;

  pid_t pid() const { return pid_; }
  // The driver configuration folder the process uses.
  const fs::path& configurationFolder() const { return folder_; }
  // How it configured the embedded database's library.
  const std::string& sqliteConfiguration() const { return sqlite_; }
  // Whether the database file was still open after its connection was closed.
  const std::string& databaseAfterClose() const { return database_; }
  void kill() {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Asks the process to end as it normally would; its exit status, or -1.
  int exitNormally() {
    if (::write(input_, "exit\n", 5) != 5) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string readLine() {
    std::string line;
    char c = 0;
    while (true) {
      pollfd p{output_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kGenerousWait).count())) <= 0) break;
      if (::read(output_, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    return line;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  fs::path folder_;
  std::string sqlite_;
  std::string database_;
};

TEST(OdbcEnvironment, RemovesConfigurationFoldersOfEndedProcessesAndItsOwnAtExit) {
  test::TempFolder runtime;
  PoolingSystemConfiguration system;  // which makes each process write a private configuration
  fs::path crashed;
  std::string deadPid;
  {
    EnvironmentProbe killed(runtime.path(), system.path());
    crashed = killed.configurationFolder();
    deadPid = std::to_string(killed.pid());
    killed.kill();
  }
  ASSERT_EQ(crashed.parent_path(), runtime.path());
  ASSERT_TRUE(fs::is_directory(crashed));  // a killed process cannot clean up after itself

  // Beside it, everything that is not a folder of an ended process of ours stays.
  std::vector<fs::path> kept;
  auto keep = [&](const std::string& name) { return kept.emplace_back(runtime / name); };
  fs::create_directory(keep("vantel-odbc-" + std::to_string(getpid()) + "-Alive1"));  // a running process's
  fs::create_directory(keep("vantel-odbc-Older1"));                                    // names no process
  fs::create_directory(keep("vantel-odbc-" + deadPid + "-Longer1"));
  fs::create_directory(keep("vantel-odbc-" + deadPid + "-"));
  fs::create_directory(keep("vantel-odbcx-" + deadPid + "-Other1"));
  fs::create_directory(keep("vantel-test-" + deadPid + "-Other1"));
  test::writeFile(keep("vantel-odbc-" + deadPid + "-AFile1"), "not a folder");
  test::TempFolder elsewhere;
  test::writeFile(elsewhere / "keep.txt", "x");
  fs::create_directory_symlink(elsewhere.path(), keep("vantel-odbc-" + deadPid + "-ALink1"));
  if (geteuid() == 0) {  // a folder of another user can only be made by the superuser
    fs::create_directory(keep("vantel-odbc-" + deadPid + "-Other1"));
    ASSERT_EQ(::chown(kept.back().c_str(), 65534, 65534), 0);
  }

  EnvironmentProbe next(runtime.path(), system.path());
  EXPECT_FALSE(fs::exists(fs::symlink_status(crashed)));
  for (const auto& k : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(k))) << k;
  EXPECT_TRUE(fs::exists(elsewhere / "keep.txt"));
  fs::path own = next.configurationFolder();
  ASSERT_EQ(own.parent_path(), runtime.path());
  EXPECT_TRUE(fs::is_directory(own));
  EXPECT_EQ(next.exitNormally(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(own)));
}

TEST(OdbcEnvironment, DriverManagerPoolingStaysOffWhateverTheSystemSays) {
  test::TempFolder runtime;
  PoolingSystemConfiguration pooling;
  test::TempFolder folder;
  test::SqliteFixtureDb(folder / "pos.db").exec("CREATE TABLE t(n int)");
  {
    // The machine's own configuration leaves pooling off: nothing private is needed.
    EnvironmentProbe plain(runtime.path(), {}, folder / "pos.db");
    EXPECT_EQ(plain.configurationFolder(), "");
    EXPECT_EQ(plain.databaseAfterClose(), "database: closed");
  }
  // Switched on for every program, it is switched off again for this one: a connection the pool
  // closes is closed, not kept by the driver manager.
  EnvironmentProbe probe(runtime.path(), pooling.path(), folder / "pos.db");
  EXPECT_EQ(probe.configurationFolder().parent_path(), runtime.path());
  EXPECT_EQ(probe.databaseAfterClose(), "database: closed");
}

TEST(OdbcEnvironment, ConfiguresTheEmbeddedDatabaseLibraryBeforeItsFirstUse) {
  test::TempFolder runtime;
  EnvironmentProbe probe(runtime.path());
  EXPECT_EQ(probe.sqliteConfiguration(), "sqlite: multi-thread, no memory statistics");
}

TEST(OdbcEnvironment, ConfigurationWithoutPoolingKeepsTheRest) {
  const std::string drivers = "[FreeTDS]\nDriver=libtdsodbc.so\nCPTimeout=\n\n[SQLite3]\nDriver=libsqlite3odbc.so\n";
  struct Case {
    std::string system;
    std::optional<std::string> result;  // nothing: the system leaves pooling off
  } cases[] = {
      {drivers, std::nullopt},
      {drivers + "[ODBC]\nTrace=No\nPooling=No\n", std::nullopt},
      {drivers + "[ODBC]\nPooling=0\n", std::nullopt},
      {drivers + "[ODBC]\nTrace=No\nPooling=Yes\n", drivers + "[ODBC]\nPooling=No\nTrace=No\n"},
      {"[odbc]\n pooling = 1\n" + drivers, "[odbc]\nPooling=No\n" + drivers},
      {"[ODBC]\nPooling=on\n", "[ODBC]\nPooling=No\n"},
      // Pooling is a key of the driver manager's section only.
      {"[SQLite3]\nPooling=Yes\n", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(driverConfigurationWithoutPooling(c.system), c.result) << c.system;
  }
  // The real environment sees the machine's drivers.
  const auto& installed = OdbcEnvironment::instance().installedDrivers();
  EXPECT_NE(std::find(installed.begin(), installed.end(), "SQLite3"), installed.end());
}

}  // namespace
}  // namespace vantel
