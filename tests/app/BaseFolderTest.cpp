/*
 * Checks how the program chooses and prepares its base folder. PrepareBaseFolder returns 0 and
 * touches nothing when VEXOSAFE is non-empty. Otherwise it derives a folder from XDG_DATA_HOME or
 * HOME, creates it with mode 0700, points VEXOSAFE at it and copies missing help files, returning
 * 1. When no folder can be found or made, it returns -1 and leaves VEXOSAFE unset. The fixture
 * places everything under a temporary folder and redirects the three variables through EnvVar,
 * which restores them when the test ends.
 */
#include "app/BaseFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/TempFolder.h"

namespace vexo {
namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for one test and puts it back.
class EnvVar {
 public:
  // The old value is read before Set runs so the destructor can put it back. A variable that was
  // unset stays nullopt and is unset again on restore.
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    Set(value);
  }
  ~EnvVar() { Set(saved_); }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value)
      setenv(name_, value->c_str(), 1);
    else
      unsetenv(name_);
  }
  // Only the caller's pointer is kept, so the name must outlive the object; every use here passes
  // a literal.
  const char* name_;
  std::optional<std::string> saved_;
};

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

struct BaseFolderTest : ::testing::Test {
  test::TempFolder tmp;
  // Members are built in declaration order, so tmp exists before its path is used here. They are
  // destroyed in reverse, which restores the variables before the folder goes away. No real user
  // folder is touched.
  EnvVar vexosafe{"VEXOSAFE", std::nullopt};
  EnvVar xdg{"XDG_DATA_HOME", tmp.path() + "/data"};
  EnvVar home{"HOME", tmp.path() + "/home"};

  // Two source folders: the installed one and the source tree's.
  std::string installed = tmp.folder() + "share/vexosafe/help/";
  std::string sources = tmp.folder() + "resources/";

  // Each shipped file is written to both sources, with text naming its origin, so a copy shows
  // which folder it came from.
  BaseFolderTest() {
    fs::create_directories(installed);
    fs::create_directories(sources);
    for (std::string_view name : kShippedHelpFiles) {
      WriteAt(installed, name, "installed " + std::string(name));
      WriteAt(sources, name, "sources " + std::string(name));
    }
  }
  // A failed ASSERT here returns only from this helper, not from the test.
  static void WriteAt(const std::string& folder, std::string_view name, const std::string& text) {
    FILE* f = std::fopen((folder + std::string(name)).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  static std::string Read(const std::string& folder, std::string_view name) {
    return test::TempFolder::ReadFile(folder + std::string(name));
  }
};

TEST_F(BaseFolderTest, WithoutVexosafeTheUsersDataFolderIsMadeAndGetsTheHelp) {
  // Starting with VEXOSAFE unset, the base becomes XDG_DATA_HOME plus "vexosafe/", with a trailing
  // slash, and VEXOSAFE is set to that path.
  EXPECT_EQ(PrepareBaseFolder({installed, sources}), 1);
  const std::string base = tmp.path() + "/data/vexosafe/";
  EXPECT_EQ(Env("VEXOSAFE"), base);
  struct stat st {};
  ASSERT_EQ(stat(base.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mode is masked to its permission bits so that the directory type bit is ignored.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "it will hold the keys and settings";
  for (std::string_view name : kShippedHelpFiles) EXPECT_EQ(Read(base, name), "installed " + std::string(name));
}

TEST_F(BaseFolderTest, HelpFilesAlreadyThereAreLeftAlone) {
  const std::string base = tmp.path() + "/data/vexosafe/";
  fs::create_directories(base);
  WriteAt(base, "MiniHelp02.txt", "my own notes");
  fs::remove(installed + "MiniHelp04.txt");  // the installation lacks one

  // Both sources are given, so the file missing from the installed folder is still filled from the
  // sources, while the user's own file is kept.
  EXPECT_EQ(CopyMissingHelp(base, {installed, sources}), 3);
  EXPECT_EQ(Read(base, "MiniHelp01.txt"), "installed MiniHelp01.txt");
  EXPECT_EQ(Read(base, "MiniHelp02.txt"), "my own notes");
  EXPECT_EQ(Read(base, "MiniHelp04.txt"), "sources MiniHelp04.txt");
  EXPECT_EQ(Read(base, "vexosafe_master_help.html"), "installed vexosafe_master_help.html");
  // A second start copies nothing and changes nothing.
  WriteAt(installed, "MiniHelp01.txt", "a newer text");
  // This still returns 1, which shows CopyMissingHelp left VEXOSAFE unset. The changed installed
  // text is not copied over the existing file.
  EXPECT_EQ(PrepareBaseFolder({installed, sources}), 1);
  EXPECT_EQ(Read(base, "MiniHelp01.txt"), "installed MiniHelp01.txt");
}

TEST_F(BaseFolderTest, NoSourceMeansNoHelpButStillAFolder) {
  // A source folder that does not exist is not an error: the base is still made, only empty.
  EXPECT_EQ(PrepareBaseFolder({tmp.folder() + "nowhere/"}), 1);
  const std::string base = tmp.path() + "/data/vexosafe/";
  EXPECT_TRUE(fs::is_directory(base));
  EXPECT_TRUE(fs::is_empty(base));
}

TEST_F(BaseFolderTest, ASetVexosafeIsRespected) {
  {
    EnvVar set("VEXOSAFE", tmp.folder() + "mine/");
    // A set VEXOSAFE yields 0 and is left as it was.
    EXPECT_EQ(PrepareBaseFolder({installed, sources}), 0);
    EXPECT_EQ(Env("VEXOSAFE"), tmp.folder() + "mine/");
  }
  // Outside the scope VEXOSAFE is unset again, and neither the data folder nor the named folder
  // was created.
  EXPECT_FALSE(fs::exists(tmp.path() + "/data"));
  EXPECT_FALSE(fs::exists(tmp.folder() + "mine"));
}

TEST_F(BaseFolderTest, AnEmptyVexosafeCountsAsUnset) {
  EnvVar set("VEXOSAFE", "");
  EXPECT_EQ(PrepareBaseFolder({installed, sources}), 1);
  const std::string base = tmp.path() + "/data/vexosafe/";
  EXPECT_EQ(Env("VEXOSAFE"), base);
  EXPECT_TRUE(fs::is_directory(base));
}

TEST_F(BaseFolderTest, TheDataFolderFollowsTheXdgRules) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;
  };
  const std::string t = tmp.path();
  // An absolute XDG_DATA_HOME is used whether or not it ends in a slash. An empty or relative one
  // falls back to HOME/.local/share, so "relative/data" gives t/h/.local/share/vexosafe/. A
  // missing or relative HOME gives an empty string.
  const Case cases[] = {
      {t + "/x", t + "/h", t + "/x/vexosafe/"},
      {t + "/x/", t + "/h", t + "/x/vexosafe/"},
      {std::nullopt, t + "/h", t + "/h/.local/share/vexosafe/"},
      {"", t + "/h", t + "/h/.local/share/vexosafe/"},
      {"relative/data", t + "/h", t + "/h/.local/share/vexosafe/"},
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "relative", ""},
  };
  // The EnvVar objects are remade on every pass and restore the fixture's values when the pass
  // ends.
  for (const Case& c : cases) {
    EnvVar x("XDG_DATA_HOME", c.xdg);
    EnvVar h("HOME", c.home);
    EXPECT_EQ(UserDataFolder(), c.expected) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

TEST_F(BaseFolderTest, NoKnownDataFolderLeavesVexosafeUnset) {
  EnvVar x("XDG_DATA_HOME", std::nullopt);
  EnvVar h("HOME", std::nullopt);
  // With neither variable set, no folder is chosen, so the result is -1 and VEXOSAFE stays unset.
  EXPECT_EQ(PrepareBaseFolder({installed}), -1);
  EXPECT_EQ(Env("VEXOSAFE"), std::nullopt);
}

TEST_F(BaseFolderTest, AFolderThatCannotBeMadeLeavesVexosafeUnset) {
  // XDG_DATA_HOME names a file, so nothing can be created under it.
  WriteAt(tmp.folder(), "a-file", "");
  // Creation fails because a plain file stands where the folder would go.
  EnvVar x("XDG_DATA_HOME", tmp.path() + "/a-file");
  EXPECT_EQ(PrepareBaseFolder({installed}), -1);
  EXPECT_EQ(Env("VEXOSAFE"), std::nullopt);
}

TEST(HelpSourceFolders, InstalledFolderFirstThenBesideTheProgramThenTheSources) {
  const std::vector<std::string> folders = HelpSourceFolders();
  ASSERT_EQ(folders.size(), 3u);
  // /proc/self/exe is the Linux link to the running test binary, so exe_dir is the binary's own
  // folder, ending in a slash.
  const std::string exe_dir = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(folders[0], exe_dir + "../share/vexosafe/help/");
  EXPECT_EQ(folders[1], exe_dir);
  // The build tree's run finds every shipped file in the sources.
  for (std::string_view name : kShippedHelpFiles) {
    // This holds when the test runs from the build tree, where the third folder holds every
    // shipped file.
    EXPECT_TRUE(fs::is_regular_file(folders[2] + std::string(name))) << name;
  }
}

}  // namespace
}  // namespace vexo
