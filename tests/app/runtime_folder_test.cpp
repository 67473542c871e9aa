// The program's runtime folder: in XDG_RUNTIME_DIR when it is set, else in the user's own cache
// folder; owner-only either way, and never a name in a folder that other users can write to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "app/runtime_folder.h"
#include "tests/support/test_folder.h"

namespace vantel {
namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for the life of the object.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvironmentVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct stat statOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// A run without a runtime directory: a home folder and a temporary folder of the test's own.
class WithoutRuntimeDirectory : public ::testing::Test {
 protected:
  WithoutRuntimeDirectory() { fs::create_directories(tmp); }

  test::TempFolder folder;
  fs::path home = folder / "home";
  fs::path tmp = folder / "tmp";
  EnvironmentVariable runtime{"XDG_RUNTIME_DIR", std::nullopt};
  EnvironmentVariable homeVariable{"HOME", home.string()};
  EnvironmentVariable tmpdir{"TMPDIR", tmp.string()};
  fs::path expected = home / ".cache" / kRuntimeFolderName;
};

TEST_F(WithoutRuntimeDirectory, AFolderOthersCouldMakeFirstDoesNotMatter) {
  fs::create_directories(home);
  // What another local user could leave at the per-user name in the shared temporary folder:
  // a folder open to all, or a link to a folder of theirs.
  fs::path squatted = tmp / (std::string(kRuntimeFolderName) + "-" + std::to_string(::getuid()));
  fs::create_directory(squatted);
  fs::permissions(squatted, fs::perms::all);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(squatted.c_str(), 65534, 65534), 0);
  }

  fs::path first = runtimeFolder();
  EXPECT_EQ(first, expected);
  struct stat st = statOf(first);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(runtimeFolder(), first);  // vantelctl, run in the same environment, finds the same folder
  EXPECT_EQ(statOf(squatted).st_mode & 0777, 0777u);  // left alone

  auto claim = InstanceClaim::claim(first);
  ASSERT_NE(claim, nullptr);
  EXPECT_EQ(InstanceClaim::claim(runtimeFolder()), nullptr);  // the second copy sees the first
}

TEST_F(WithoutRuntimeDirectory, CacheFolderMadeOwnerOnlyAndARelativeRuntimeDirectoryIgnored) {
  // No .cache yet: it is made owner-only. A relative XDG_RUNTIME_DIR counts as none.
  fs::create_directories(home);
  EnvironmentVariable relative{"XDG_RUNTIME_DIR", "run/user"};
  EXPECT_EQ(runtimeFolder(), expected);
  EXPECT_EQ(statOf(home / ".cache").st_mode & 0777, 0700u);
}

TEST_F(WithoutRuntimeDirectory, OwnerAndModeChecksStillHold) {
  struct Case {
    std::string name;
    std::function<void()> layOut;
  } cases[] = {
      {"open to others", [&] {
         fs::create_directories(expected);
         fs::permissions(expected, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
       }},
      {"a link to a private folder", [&] {
         fs::create_directories(expected.parent_path());
         fs::create_directories(folder / "elsewhere");
         fs::permissions(folder / "elsewhere", fs::perms::owner_all);
         fs::create_directory_symlink(folder / "elsewhere", expected);
       }},
      {"a file", [&] {
         fs::create_directories(expected.parent_path());
         test::writeFile(expected, "");
       }},
      // Anyone may rename or replace entries of a cache folder open to writing by others.
      {"a cache folder others may write in", [&] {
         fs::create_directories(expected.parent_path());
         fs::permissions(expected.parent_path(), fs::perms::all);
       }},
      {"a cache folder its group may write in", [&] {
         fs::create_directories(expected.parent_path());
         fs::permissions(expected.parent_path(), fs::perms::owner_all | fs::perms::group_all);
       }},
  };
  for (const auto& c : cases) {
    fs::remove_all(home);
    fs::remove_all(folder / "elsewhere");
    c.layOut();
    EXPECT_THROW(runtimeFolder(), std::runtime_error) << c.name;
  }
}

TEST(RuntimeFolder, InTheRuntimeDirectoryWhenThereIsOne) {
  test::TempFolder folder;
  fs::permissions(folder.path(), fs::perms::owner_all);
  EnvironmentVariable runtime{"XDG_RUNTIME_DIR", folder.path().string()};
  EnvironmentVariable home{"HOME", (folder / "home").string()};
  EXPECT_EQ(runtimeFolder(), folder / kRuntimeFolderName);
  EXPECT_EQ(statOf(folder / kRuntimeFolderName).st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(folder / "home"));
}

// vantelctl looks the folder up: where none was made (no server ran, or a system service's runtime
// directory went when it stopped) it finds nothing and makes nothing.
TEST(RuntimeFolder, TheLookupFindsWhatTheServerMadeAndMakesNothing) {
  test::TempFolder folder;
  fs::permissions(folder.path(), fs::perms::owner_all);
  fs::path runtime = folder / "run";
  fs::path home = folder / "home";
  EnvironmentVariable homeVariable{"HOME", home.string()};
  for (const std::optional<std::string>& runtimeDirectory : {std::optional<std::string>(runtime.string()),
                                                             std::optional<std::string>()}) {
    EnvironmentVariable variable{"XDG_RUNTIME_DIR", runtimeDirectory};
    std::string where = runtimeDirectory ? "runtime directory" : "home";
    EXPECT_EQ(existingRuntimeFolder(), std::nullopt) << where << ", nothing there";
    EXPECT_FALSE(fs::exists(runtime)) << where;
    EXPECT_FALSE(fs::exists(home)) << where;

    fs::create_directories(runtime);
    fs::create_directories(home);
    EXPECT_EQ(existingRuntimeFolder(), std::nullopt) << where << ", no folder of the program";
    EXPECT_TRUE(fs::is_empty(runtime)) << where;
    EXPECT_TRUE(fs::is_empty(home)) << where;

    fs::path made = runtimeFolder();
    EXPECT_EQ(existingRuntimeFolder(), made) << where;
    fs::permissions(made, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
    EXPECT_THROW(existingRuntimeFolder(), std::runtime_error) << where << ", open to others";
    fs::remove_all(runtime);
    fs::remove_all(home);
  }
}

}  // namespace
}  // namespace vantel
