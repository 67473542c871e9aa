// The settings file: reading the port under the naming and number rules, and writing it back
// without disturbing the rest of the file.
#include <gtest/gtest.h>

#include <fstream>

#include "app/settings_file.h"
#include "tests/support/test_folder.h"

namespace vantel {
namespace {

// Each case works on a file named kSettingsFileName in a fresh temporary folder, so none sees what
// another left. Reading is checked by a table of texts, where anything without a usable port under
// [GERAL] gives 2001. Writing is compared byte for byte and then read back with readPort, so
// reader and writer must agree on which line holds the port.
TEST(SettingsFile, ReadsThePort) {
  struct Case {
    std::string text;  // "<none>": no file
    int port;
  } cases[] = {
      {"<none>", 2001},
      {"[GERAL]\r\nPORTA=2002\r\n", 2002},
      {"[geral]\nporta = 2002 \n", 2002},
      {"[ GERAL ]\nPORTA=\t2002", 2002},
      {"[GERAL]\nPORTA=0x7D2\n", 2002},
      {"[GERAL]\nPORTA=$7d2\n", 2002},
      {"[GERAL]\nPORTA=X7D2\n", 2002},
      {"[GERAL]\nPORTA=+2003\n", 2003},
      {"[GERAL]\nPORTA=-1\n", -1},
      {"[GERAL]\nPORTA=abc\n", 2001},
      {"[GERAL]\nPORTA=\n", 2001},
      {"[GERAL]\nPORTA=20 02\n", 2001},
      {"[GERAL]\nPORTA=2147483648\n", 2001},
      {"[OUTRA]\nPORTA=2002\n[GERAL]\nX=1\n", 2001},
      {"PORTA=2002\n", 2001},
      {"[GERAL]\n;PORTA=2005\nPORTA=2004\nPORTA=2006\n", 2004},
      {"\xEF\xBB\xBF[GERAL]\r\nPORTA=2002\r\n", 2002},  // a byte-order mark, as Notepad writes
      {"<folder>", 2001},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    auto file = folder / kSettingsFileName;
    // A directory under the file's name exists but holds no text; readPort must answer 2001 here,
    // not throw.
    if (c.text == "<folder>") {
      std::filesystem::create_directory(file);
    } else if (c.text != "<none>") {
      test::writeFile(file, c.text);
    }
    EXPECT_EQ(readPort(file), c.port) << c.text;
    // Reading must leave a missing file missing, not create it with the default.
    if (c.text == "<none>") {
      EXPECT_FALSE(std::filesystem::exists(file));
    }
  }
}

// An existing value is replaced from just after its "=", so "porta = 2001 " becomes "porta =3000".
// A missing key goes after the section's last filled line, a missing section after a blank line at
// the end, with the line ends the file already uses.
TEST(SettingsFile, WritesOnlyThePort) {
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"", "[GERAL]\r\nPORTA=3000\r\n"},
      {"[GERAL]\r\nPORTA=2001\r\n", "[GERAL]\r\nPORTA=3000\r\n"},
      {"; comment\n[Outra]\nA=1\n\n[geral]\nporta = 2001 \nB=2\n", "; comment\n[Outra]\nA=1\n\n[geral]\nporta =3000\nB=2\n"},
      {"[GERAL]\nB=2\n\n[Outra]\nA=1\n", "[GERAL]\nB=2\nPORTA=3000\n\n[Outra]\nA=1\n"},
      {"[Outra]\nA=1", "[Outra]\nA=1\n\n[GERAL]\nPORTA=3000\n"},
      // A byte-order mark stays, and the section after it is the one written to.
      {"\xEF\xBB\xBF[GERAL]\r\nPORTA=2001\r\nCLIENTES=10.0.0.0/8\r\n",
       "\xEF\xBB\xBF[GERAL]\r\nPORTA=3000\r\nCLIENTES=10.0.0.0/8\r\n"},
      {"\xEF\xBB\xBF[GERAL]\r\nCLIENTES=10.0.0.0/8\r\n", "\xEF\xBB\xBF[GERAL]\r\nCLIENTES=10.0.0.0/8\r\nPORTA=3000\r\n"},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    auto file = folder / kSettingsFileName;
    // An empty text means that no file is made, so the first case checks that writePort creates
    // one.
    if (!c.before.empty()) test::writeFile(file, c.before);
    writePort(file, 3000);
    // Binary mode keeps "\r\n" as stored; text mode on Windows would hide a change of line ends.
    std::ifstream in(file, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, c.after) << c.before;
    EXPECT_EQ(readPort(file), 3000);
  }
}

TEST(SettingsFile, ReportsAFileThatCannotBeWritten) {
  test::TempFolder folder;
  // The parent folder does not exist, so the file cannot be opened for writing.
  auto file = folder / "missing-folder" / kSettingsFileName;
  try {
    writePort(file, 3000);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + file.string() + ".");
  }
}

}  // namespace
}  // namespace vantel
