#include "app/StartUp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "app/KeyHandlers.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) names.insert(e.path().string());
  return names;
}

struct StartUpTest : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();

  ProcessInputs Inputs(std::optional<std::string> vexosafe, std::vector<std::string> args = {"/usr/bin/vexosafe"}) {
    return ProcessInputs{tmp.path() + "/work", std::move(vexosafe), std::move(args)};
  }
};

TEST_F(StartUpTest, WorkingDirectoryIsTheBaseWhenVexosafeIsUnset) {
  fs::create_directory(tmp.Path("work"));
  StartUpCore(*state, Inputs(std::nullopt));
  const std::string base = tmp.path() + "/work/";
  EXPECT_EQ(state->current_dir, base);
  EXPECT_EQ(state->env_base, "");
  EXPECT_EQ(state->base_folder, base);
  EXPECT_EQ(state->settings_folder, base + "settings/");
  EXPECT_EQ(state->keys_folder, base + "keys/");
  EXPECT_EQ(state->log_folder, base + "log/");
  EXPECT_EQ(state->help_folder, base);
  EXPECT_EQ(state->notepad_path, base + "settings/notepad.txt");
  EXPECT_EQ(state->process_cmd_path, base + "settings/process_cmd.cmd");
  for (const char* sub : {"settings", "keys", "log"}) EXPECT_TRUE(fs::is_directory(base + sub)) << sub;
  struct stat st {};
  ASSERT_EQ(stat((base + "keys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "key files are for their owner only";
}

TEST_F(StartUpTest, RootWorkingDirectoryGetsOneSlash) {
  // VEXOSAFE points into the temporary folder: the root is not ours to fill.
  ProcessInputs in{"/", tmp.folder(), {"vexosafe"}};
  ResolveFolders(*state, in);
  EXPECT_EQ(state->current_dir, "/");
  EXPECT_EQ(state->base_folder, tmp.folder());
}

TEST_F(StartUpTest, VexosafeIsUsedUnchanged) {
  const std::string data = tmp.path() + "/Data";
  fs::create_directory(data);
  StartUpCore(*state, Inputs(data + "/"));
  EXPECT_EQ(state->base_folder, data + "/");
  EXPECT_EQ(state->env_base, data + "/");
  EXPECT_TRUE(fs::is_directory(data + "/settings"));

  // Without the trailing '/', the folder names run on.
  auto second = std::make_unique<ProgramState>();
  StartUpCore(*second, Inputs(data));
  EXPECT_EQ(second->settings_folder, data + "settings/");
  EXPECT_EQ(second->keys_folder, data + "keys/");
  EXPECT_EQ(second->log_folder, data + "log/");
  EXPECT_TRUE(fs::is_directory(data + "settings"));
}

TEST_F(StartUpTest, SecondStartChangesNothingOnDisk) {
  fs::create_directory(tmp.Path("work"));
  StartUpCore(*state, Inputs(std::nullopt));
  const auto before = Tree(tmp.path());
  auto again = std::make_unique<ProgramState>();
  StartUpCore(*again, Inputs(std::nullopt));
  EXPECT_EQ(Tree(tmp.path()), before);
}

TEST_F(StartUpTest, OverlongInputsNeverOverrunAField) {
  // A VEXOSAFE of 2000 characters or more is ignored; a base folder too long
  // for the settings paths leaves those paths empty rather than cut.
  fs::create_directory(tmp.Path("work"));
  StartUpCore(*state, Inputs(std::string(2000, 'x')));
  EXPECT_EQ(state->env_base, "");
  EXPECT_EQ(state->base_folder, tmp.path() + "/work/");

  // (A name this long cannot be created; start-up does not report that.)
  const std::string long_base = tmp.folder() + std::string(996 - tmp.folder().size(), 'y');
  auto s2 = std::make_unique<ProgramState>();
  StartUpCore(*s2, Inputs(long_base));
  EXPECT_EQ(s2->base_folder.size(), 996u);
  EXPECT_EQ(s2->settings_folder, "");
  EXPECT_EQ(s2->keys_folder, "");
  EXPECT_EQ(s2->log_folder, long_base + "log/");

  // A working directory too long for its field leaves it empty (VEXOSAFE
  // keeps the folders in the temporary folder).
  auto s3 = std::make_unique<ProgramState>();
  ProcessInputs deep{std::string(1200, 'z'), tmp.folder(), {"vexosafe"}};
  ResolveFolders(*s3, deep);
  EXPECT_EQ(s3->current_dir, "");
  EXPECT_EQ(s3->base_folder, tmp.folder());
}

// ------------------------------------------------------------ the keys folder

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The working directory for as long as the object lives.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

class NoonClock final : public Clock {
 public:
  LocalTime Now() const override { return LocalTime{2024, 3, 5, 12, 0, 0}; }
};

struct KeysFolderTest : StartUpTest {
  KeysFolderTest() {
    fs::create_directory(work);
    fs::create_directory(elsewhere);
  }
  // Start-up with the base folder in the temporary folder, from `work`.
  KeysFolderCheck Start(ProgramState& s) {
    KeysFolderCheck check;
    StartUpCore(s, ProcessInputs{work, base, {"vexosafe"}}, &check);
    return check;
  }
  const std::string base = tmp.folder();
  const std::string keys = base + "keys";
  const std::string work = tmp.Path("work");
  const std::string elsewhere = tmp.Path("elsewhere");  // a folder with a key file, open to all
};

// A keys folder that is not the user's own folder is refused whole: start-up
// leaves no keys folder, changes nothing there, and no key is listed, loaded
// or saved, there or anywhere else.
struct Refusal {
  const char* name;
  bool needs_root;  // only root can give a folder to another user
  std::function<void(const KeysFolderTest&)> make;
  KeysFolderState state;
  std::string reason;  // in the box
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class RefusedKeysFolder : public KeysFolderTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedKeysFolder, LeavesNoKeysFolderAndTouchesNothing) {
  const Refusal& c = GetParam();
  if (c.needs_root && geteuid() != 0)
    GTEST_SKIP() << "a folder of another user can only be made by root (chown); this test runs as uid "
                 << geteuid();
  tmp.WriteFile("elsewhere/home.key", "precious");
  fs::permissions(elsewhere + "/home.key", fs::perms(0644));
  c.make(*this);
  const mode_t folder_mode = ModeOf(elsewhere);
  const auto elsewhere_tree = Tree(elsewhere);

  const KeysFolderCheck check = Start(*state);
  EXPECT_EQ(check.state, c.state);
  EXPECT_EQ(check.folder, base + "keys/");
  EXPECT_EQ(state->keys_folder, "");
  EXPECT_FALSE(check.folder_tightened);
  EXPECT_TRUE(check.files_tightened.empty());

  const KeysFolderNotice notice = TellKeysFolder(check);
  EXPECT_EQ(notice.caption, "Keys Folder Refused");
  EXPECT_EQ(notice.text, "The Keys Folder " + base + "keys/ " + c.reason +
                             ".\r\nNo Key Is Read From It Or Saved In It. Put A Folder Of Your Own There "
                             "(Only You May Use It) And Start Again.");
  EXPECT_NE(notice.line.find("the keys folder " + base + "keys/ "), std::string::npos) << notice.line;
  EXPECT_NE(notice.line.find(": refused, no key is read or saved there"), std::string::npos) << notice.line;

  // Nothing is read or saved: not through the refused folder, and not in
  // the working directory either, where paths on an empty folder would land.
  tmp.WriteFile("work/home.key", "precious");
  const InFolder in_work(work);
  const auto other_tree = Tree(tmp.path());
  EXPECT_TRUE(ListKeys(state->keys_folder.view()).empty());
  std::string key = "untouched";
  EXPECT_EQ(LoadKey(state->keys_folder.view(), "home.key", state->master_key_text.view(), key),
            KeyLoadResult::kCannotOpen);
  EXPECT_EQ(key, "untouched");
  EXPECT_EQ(DeleteKey(state->keys_folder.view(), "home.key"), KeyDeleteResult::kFailed);

  state->key_text.Assign("NewKey1");
  test::ScriptedPrompt prompt;
  const NicknameSave step = SaveUnderNickname(*state, prompt, "fresh", NoonClock(), [] {});
  ASSERT_TRUE(step.saved.has_value());
  EXPECT_EQ(*step.saved, KeySaveResult::kCannotCreate);
  EXPECT_TRUE(prompt.shown().empty());

  EXPECT_EQ(Tree(tmp.path()), other_tree) << "a file was made or removed";
  EXPECT_EQ(test::TempFolder::ReadFile(elsewhere + "/home.key"), "precious");
  EXPECT_EQ(test::TempFolder::ReadFile(work + "/home.key"), "precious");
  EXPECT_EQ(ModeOf(elsewhere), folder_mode);
  EXPECT_EQ(ModeOf(elsewhere + "/home.key"), 0644u);
  EXPECT_EQ(Tree(elsewhere), elsewhere_tree);
  EXPECT_FALSE(fs::exists(tmp.Path("nowhere")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedKeysFolder,
    ::testing::Values(
        Refusal{"Link",
                false,
                [](const KeysFolderTest& t) {
                  fs::permissions(t.elsewhere, fs::perms(0777));
                  fs::create_directory_symlink(t.elsewhere, t.keys);
                },
                KeysFolderState::kLink, "Is A Symbolic Link"},
        Refusal{"DanglingLink", false,
                [](const KeysFolderTest& t) { fs::create_directory_symlink(t.tmp.Path("nowhere"), t.keys); },
                KeysFolderState::kLink, "Is A Symbolic Link"},
        Refusal{"NotAFolder", false, [](const KeysFolderTest& t) { t.tmp.WriteFile("keys", "x"); },
                KeysFolderState::kNotFolder, "Is Not A Folder"},
        Refusal{"AnotherUsers", true,
                [](const KeysFolderTest& t) {
                  fs::create_directory(t.keys);
                  fs::permissions(t.keys, fs::perms(0777));
                  ASSERT_EQ(chown(t.keys.c_str(), 4242, 4242), 0);
                },
                KeysFolderState::kNotOwned, "Belongs To Another User (uid 4242)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A keys folder of the user's own that others could reach is made
// owner-only, and so are the user's key files in it; start-up says so once.
struct Tightening {
  const char* name;
  mode_t folder_mode;
  std::vector<std::pair<std::string, mode_t>> files;
  bool folder_tightened;
  std::vector<std::string> files_tightened;
  std::string line;  // what the terminal is told, after its opening words; {keys}: the folder
};

void PrintTo(const Tightening& c, std::ostream* os) { *os << c.name; }

class TightenedKeysFolder : public KeysFolderTest, public ::testing::WithParamInterface<Tightening> {};

TEST_P(TightenedKeysFolder, IsMadeOwnerOnlyAndToldOnce) {
  const Tightening& c = GetParam();
  fs::create_directory(keys);
  for (const auto& [name, mode] : c.files) {
    tmp.WriteFile("keys/" + name, "k");
    ASSERT_EQ(chmod((keys + "/" + name).c_str(), mode), 0);
  }
  // Left alone whatever their modes: a link (and what it points to), a folder.
  tmp.WriteFile("elsewhere/target.key", "t");
  ASSERT_EQ(chmod((elsewhere + "/target.key").c_str(), 0666), 0);
  fs::create_symlink(elsewhere + "/target.key", keys + "/link.key");
  fs::create_directory(keys + "/sub.key");
  ASSERT_EQ(chmod((keys + "/sub.key").c_str(), 0755), 0);
  ASSERT_EQ(chmod(keys.c_str(), c.folder_mode), 0);

  const KeysFolderCheck check = Start(*state);
  EXPECT_EQ(check.state, KeysFolderState::kUsable);
  EXPECT_EQ(state->keys_folder, base + "keys/");
  EXPECT_EQ(check.folder_tightened, c.folder_tightened);
  EXPECT_EQ(check.files_tightened, c.files_tightened);
  EXPECT_EQ(ModeOf(keys), 0700u);
  for (const auto& [name, mode] : c.files) {
    const bool wide = (mode & 0177) != 0;
    EXPECT_EQ(ModeOf(keys + "/" + name), wide ? 0600u : mode) << name;
  }
  EXPECT_EQ(ModeOf(elsewhere + "/target.key"), 0666u);
  EXPECT_EQ(ModeOf(keys + "/sub.key"), 0755u);

  const KeysFolderNotice notice = TellKeysFolder(check);
  if (c.line.empty()) {
    EXPECT_EQ(notice.caption, "");
    EXPECT_EQ(notice.line, "");
  } else {
    EXPECT_EQ(notice.caption, "Keys Folder Made Private");
    std::string line = c.line;
    for (std::size_t at; (at = line.find("{keys}")) != std::string::npos;) line.replace(at, 6, base + "keys/");
    EXPECT_EQ(notice.line, "made owner-only, as others could reach them:" + line);
    for (const std::string& name : c.files_tightened) EXPECT_NE(notice.text.find(name), std::string::npos);
  }

  // Told once: the next start finds nothing to change.
  auto again = std::make_unique<ProgramState>();
  const KeysFolderCheck second = Start(*again);
  EXPECT_EQ(second.state, KeysFolderState::kUsable);
  EXPECT_EQ(TellKeysFolder(second).caption, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TightenedKeysFolder,
    ::testing::Values(
        Tightening{"FolderOpenToAll", 0777, {{"home.key", 0600}}, true, {}, " the keys folder {keys} (now 0700)"},
        Tightening{"KeyFileReadableByAll", 0700, {{"home.key", 0644}, {"work.key", 0600}}, false, {"home.key"},
                   " 1 key file in {keys} (now 0600): home.key"},
        Tightening{"Both",
                   0755,
                   {{"b.key", 0640}, {"A.key", 0666}, {"notes.txt", 0604}, {"c.key", 0400}},
                   true,
                   {"A.key", "b.key", "notes.txt"},
                   " the keys folder {keys} (now 0700); 3 key files in {keys} (now 0600): A.key, b.key, notes.txt"},
        Tightening{"AlreadyPrivate", 0700, {{"home.key", 0600}, {"read.key", 0400}}, false, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct CommandLineCase {
  std::vector<std::string> args;
  std::string file_to_decrypt;
  std::string cmdline;
  std::string p02;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, Parses) {
  const auto& c = GetParam();
  auto s = std::make_unique<ProgramState>();
  ReadCommandLine(*s, c.args);
  EXPECT_EQ(s->file_to_decrypt, c.file_to_decrypt);
  EXPECT_EQ(s->cmdline, c.cmdline);
  EXPECT_EQ(s->cmdline_params[1], c.p02);
  EXPECT_EQ(s->cmdline_params[0], c.args[0]);
  EXPECT_EQ(s->cmdline_initial, JoinCommandLine(c.args));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CommandLineCase{{"/bin/vexosafe"}, "", "/bin/vexosafe", ""},
        CommandLineCase{{"/bin/vexosafe", "-FTD=/x/a.txt.vxo"}, "/x/a.txt.vxo", "/bin/vexosafe,-FTD=/x/a.txt.vxo",
                        "-FTD=/x/a.txt.vxo"},
        // One argument with a space: quoted on the rebuilt line, whole in the path.
        CommandLineCase{{"/bin/vexosafe", "-ftd=/My Files/a.doc.vxo"}, "/My Files/a.doc.vxo",
                        "/bin/vexosafe,-ftd=/My Files/a.doc.vxo", "-ftd=/My Files/a.doc.vxo"},
        // Split by the shell: only the first part names the file.
        CommandLineCase{{"/bin/vexosafe", "-ftd=/My", "Files/a.doc.vxo"}, "/My",
                        "/bin/vexosafe,-ftd=/My,Files/a.doc.vxo", "-ftd=/My"},
        // Commas and equals signs are part of a file name.
        CommandLineCase{{"/bin/vexosafe", "-ftd=/x/a,b=c.vxo"}, "/x/a,b=c.vxo", "/bin/vexosafe,-ftd=/x/a,b=c.vxo",
                        "-ftd=/x/a"},
        // An empty path, or the switch anywhere after the first argument: nothing.
        CommandLineCase{{"/bin/vexosafe", "-ftd="}, "", "/bin/vexosafe,-ftd=", "-ftd="},
        CommandLineCase{{"/bin/vexosafe", "x", "-ftd=/a.vxo"}, "", "/bin/vexosafe,x,-ftd=/a.vxo", "x"},
        CommandLineCase{{"/bin/vexosafe", "-ftdx=/a.vxo"}, "", "/bin/vexosafe,-ftdx=/a.vxo", "-ftdx=/a.vxo"}));

TEST(CommandLine, OnlyEightFieldsAndOverlongLinesAreRefused) {
  auto s = std::make_unique<ProgramState>();
  std::vector<std::string> args{"p"};
  for (char c = '2'; c <= '9'; ++c) args.push_back(std::string{'a', c});
  args.push_back("a10");
  ReadCommandLine(*s, args);
  EXPECT_EQ(s->cmdline_params[7], "a8");

  auto big = std::make_unique<ProgramState>();
  ReadCommandLine(*big, {"p", "-ftd=/" + std::string(2500, 'q')});
  EXPECT_EQ(big->cmdline, "");  // longer than its 2000 characters
  EXPECT_EQ(big->cmdline_initial.size(), 2508u);
  EXPECT_EQ(big->file_to_decrypt, "");  // longer than its 1000 characters
}

struct FilesCase {
  std::vector<std::string> args;
  std::vector<std::string> files;
};

class CommandLineFilesTest : public ::testing::TestWithParam<FilesCase> {};

TEST_P(CommandLineFilesTest, PlainArgumentsAreFiles) {
  EXPECT_EQ(CommandLineFiles(GetParam().args), GetParam().files);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineFilesTest,
    ::testing::Values(
        FilesCase{{"/bin/vexosafe"}, {}},
        FilesCase{{"/bin/vexosafe", "/x/a b.txt"}, {"/x/a b.txt"}},
        FilesCase{{"/bin/vexosafe", "a.txt", "/x/b.vxo", "c"}, {"a.txt", "/x/b.vxo", "c"}},
        // The -ftd= switch first names the one file; later, it is an option.
        FilesCase{{"/bin/vexosafe", "-FTD=/x/a.vxo", "/x/b.txt"}, {}},
        FilesCase{{"/bin/vexosafe", "-ftd=", "/x/b.txt"}, {}},
        FilesCase{{"/bin/vexosafe", "/x/b.txt", "-ftd=/x/a.vxo"}, {"/x/b.txt"}},
        // Options are no files, up to "--"; after it everything is.
        FilesCase{{"/bin/vexosafe", "-v", "a", "--", "-b", "--", ""}, {"a", "-b", "--"}},
        FilesCase{{"/bin/vexosafe", "", "-"}, {}}));

}  // namespace
}  // namespace vexo
