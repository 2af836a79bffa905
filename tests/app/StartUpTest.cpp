/*
 * Drives start-up against a real temporary folder and checks both the ProgramState it fills and
 * what it leaves on disk. StartUpCore and ResolveFolders work from ProcessInputs (working
 * directory, VEXOSAFE, arguments). Given a KeysFolderCheck or StartUpChecks, StartUpCore records
 * what it found, and TellKeysFolder, TellStartUp and TellSettingsFolder turn that record into the
 * caption, box text and terminal line the user sees. Many tests start a second time on a fresh
 * ProgramState to show that the next start finds nothing left to change or to tell. The last part
 * tests ReadCommandLine, CommandLineFiles and TakeWindowChoice on argument lists alone.
 */
#include "app/StartUp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <algorithm>
#include <set>

#include "app/KeyHandlers.h"
#include "base/FileHelpers.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

namespace fs = std::filesystem;

// Every path below root as a sorted set. Comparing two snapshots shows any entry that was made or
// removed, but not changed contents or modes, which ModeOf and ReadFile check separately.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) names.insert(e.path().string());
  return names;
}

struct StartUpTest : ::testing::Test {
  test::TempFolder tmp;
  // Each test gets a fresh state. Tests that start twice make a second one, so nothing read by the
  // first start carries over.
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();

  // The working directory is always tmp/work, which is not created here; tests that need it on
  // disk make it first.
  ProcessInputs Inputs(std::optional<std::string> vexosafe, std::vector<std::string> args = {"/usr/bin/vexosafe"}) {
    return ProcessInputs{tmp.path() + "/work", std::move(vexosafe), std::move(args)};
  }
};

TEST_F(StartUpTest, WorkingDirectoryIsTheBaseWhenVexosafeIsUnset) {
  fs::create_directory(tmp.Path("work"));
  // With VEXOSAFE unset, the base is the working directory with a '/' added.
  StartUpCore(*state, Inputs(std::nullopt));
  const std::string base = tmp.path() + "/work/";
  EXPECT_EQ(state->current_dir, base);
  EXPECT_EQ(state->env_base, "");
  EXPECT_EQ(state->base_folder, base);
  EXPECT_EQ(state->settings_folder, base + "settings/");
  EXPECT_EQ(state->keys_folder, base + "keys/");
  EXPECT_EQ(state->log_folder, base + "log/");
  // The help folder is the base itself, not a subfolder of it.
  EXPECT_EQ(state->help_folder, base);
  EXPECT_EQ(state->notepad_path, base + "settings/notepad.txt");
  EXPECT_EQ(state->process_cmd_path, base + "settings/process_cmd.cmd");
  for (const char* sub : {"settings", "keys", "log"}) EXPECT_TRUE(fs::is_directory(base + sub)) << sub;
  struct stat st {};
  ASSERT_EQ(stat((base + "keys").c_str(), &st), 0);
  // The & 0777 drops the file-type bits, so only the permission bits are compared.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "key files are for their owner only";
}

TEST_F(StartUpTest, RootWorkingDirectoryGetsOneSlash) {
  // VEXOSAFE points into the temporary folder: the root is not ours to fill.
  ProcessInputs in{"/", tmp.folder(), {"vexosafe"}};
  // ResolveFolders alone only works out the paths, so nothing is created under "/".
  ResolveFolders(*state, in);
  EXPECT_EQ(state->current_dir, "/");
  EXPECT_EQ(state->base_folder, tmp.folder());
}

// VEXOSAFE is taken exactly as given. No slash is added, as the second start below shows.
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
  // Worked example: with data = <tmp>/Data, the settings folder becomes <tmp>/Datasettings/, a
  // sibling of Data rather than a folder inside it.
  EXPECT_EQ(second->settings_folder, data + "settings/");
  EXPECT_EQ(second->keys_folder, data + "keys/");
  EXPECT_EQ(second->log_folder, data + "log/");
  EXPECT_TRUE(fs::is_directory(data + "settings"));
}

TEST_F(StartUpTest, SecondStartChangesNothingOnDisk) {
  fs::create_directory(tmp.Path("work"));
  StartUpCore(*state, Inputs(std::nullopt));
  // Snapshot after the first start, which created the folders. The second start must neither add
  // to it nor remove from it.
  const auto before = Tree(tmp.path());
  auto again = std::make_unique<ProgramState>();
  StartUpCore(*again, Inputs(std::nullopt));
  EXPECT_EQ(Tree(tmp.path()), before);
}

TEST_F(StartUpTest, AWorkingDirectoryTooLongForItsFieldIsLeftEmpty) {
  // A relative working directory 1200 bytes long. The test expects current_dir to be left empty
  // while the base still comes from VEXOSAFE.
  ProcessInputs deep{std::string(1200, 'z'), tmp.folder(), {"vexosafe"}};
  ResolveFolders(*state, deep);
  EXPECT_EQ(state->current_dir, "");
  EXPECT_EQ(state->base_folder, tmp.folder());
}

// ------------------------------------------------------------ the keys folder

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // lstat reports a link's own mode rather than its target's. The 07777 keeps the setuid, setgid
  // and sticky bits, and a missing path gives 0.
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The working directory for as long as the object lives.
class InFolder {
 public:
  // Changes the working directory of the whole process, and the destructor restores it. Relative
  // paths made from an empty folder string then resolve inside the chosen folder, where the tests
  // look for them.
  explicit InFolder(const std::string& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

class NoonClock final : public Clock {
 public:
  // A fixed local time, so anything a save stamps with the clock is the same on every run.
  LocalTime Now() const override { return LocalTime{2024, 3, 5, 12, 0, 0}; }
};

struct KeysFolderTest : StartUpTest {
  // The members declared below are already initialized when this body runs, since member
  // initializers run before any constructor body; tmp, from the base class, is ready before them.
  KeysFolderTest() {
    fs::create_directory(work);
    fs::create_directory(elsewhere);
  }
  // Start-up with the base folder in the temporary folder, from `work`.
  KeysFolderCheck Start(ProgramState& s) {
    KeysFolderCheck check;
    // Passing &check makes StartUpCore fill in what it found about the keys folder.
    StartUpCore(s, ProcessInputs{work, base, {"vexosafe"}}, &check);
    return check;
  }
  const std::string base = tmp.folder();
  // No trailing slash here, unlike the folder start-up reports, which is base + "keys/".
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
  // Builds the unacceptable keys entry in the temporary folder before start-up runs.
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
  // A key file readable by all in the folder a link could point to. Start-up must leave its mode
  // at 0644, not tighten it through the link.
  tmp.WriteFile("elsewhere/home.key", "precious");
  fs::permissions(elsewhere + "/home.key", fs::perms(0644));
  c.make(*this);
  // The mode and contents of elsewhere are captured after make and before start-up, so any change
  // start-up makes shows up.
  const mode_t folder_mode = ModeOf(elsewhere);
  const auto elsewhere_tree = Tree(elsewhere);

  const KeysFolderCheck check = Start(*state);
  EXPECT_EQ(check.state, c.state);
  EXPECT_EQ(check.folder, base + "keys/");
  // On refusal the state keeps no keys folder, yet check.folder still names the path, so the
  // notice can show it.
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
  // Each key operation gets the empty keys folder. The test expects each one to fail rather than
  // fall back to the working directory.
  EXPECT_TRUE(ListKeys(state->keys_folder.view()).empty());
  std::string key = "untouched";
  EXPECT_EQ(LoadKey(state->keys_folder.view(), "home.key", state->master_key_text.view(), key),
            KeyLoadResult::kCannotOpen);
  // A failed load leaves the caller's buffer as it was.
  EXPECT_EQ(key, "untouched");
  EXPECT_EQ(DeleteKey(state->keys_folder.view(), "home.key"), KeyDeleteResult::kFailed);

  state->key_text.Assign("NewKey1");
  test::ScriptedPrompt prompt;
  // The empty lambda makes the last callback do nothing. The save must fail with kCannotCreate
  // before any prompt is shown, as the next lines check.
  const NicknameSave step = SaveUnderNickname(*state, prompt, "fresh", NoonClock(), [] {});
  ASSERT_TRUE(step.saved.has_value());
  EXPECT_EQ(*step.saved, KeySaveResult::kCannotCreate);
  EXPECT_TRUE(prompt.shown().empty());

  // other_tree was taken after work/home.key was written, so it also covers the files made in
  // work.
  EXPECT_EQ(Tree(tmp.path()), other_tree) << "a file was made or removed";
  EXPECT_EQ(test::TempFolder::ReadFile(elsewhere + "/home.key"), "precious");
  EXPECT_EQ(test::TempFolder::ReadFile(work + "/home.key"), "precious");
  EXPECT_EQ(ModeOf(elsewhere), folder_mode);
  EXPECT_EQ(ModeOf(elsewhere + "/home.key"), 0644u);
  EXPECT_EQ(Tree(elsewhere), elsewhere_tree);
  // The dangling link's target must not be created by following the link.
  EXPECT_FALSE(fs::exists(tmp.Path("nowhere")));
}

// Worked cases: Link and DanglingLink both give kLink, whether or not the target exists; a plain
// file named keys gives kNotFolder; a folder given to uid 4242 gives kNotOwned. Only the last one
// needs root.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedKeysFolder,
    ::testing::Values(
        Refusal{"Link",
                false,
                [](const KeysFolderTest& t) {
                  // Opening the target to all makes sure the refusal does not come from the
                  // target's own mode.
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
                  // chown to another uid works only as root, which is why this case has needs_root
                  // set.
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
  // Each key file is written first and then given its mode with chmod, so the umask does not
  // affect the starting mode.
  for (const auto& [name, mode] : c.files) {
    tmp.WriteFile("keys/" + name, "k");
    ASSERT_EQ(chmod((keys + "/" + name).c_str(), mode), 0);
  }
  // Left alone whatever their modes: a link (and what it points to), a folder.
  tmp.WriteFile("elsewhere/target.key", "t");
  ASSERT_EQ(chmod((elsewhere + "/target.key").c_str(), 0666), 0);
  // A link named like a key file, and a folder named like one, sit in the keys folder. The test
  // expects start-up to skip both.
  fs::create_symlink(elsewhere + "/target.key", keys + "/link.key");
  fs::create_directory(keys + "/sub.key");
  ASSERT_EQ(chmod((keys + "/sub.key").c_str(), 0755), 0);
  // The folder's own mode is set last, after its contents are made.
  ASSERT_EQ(chmod(keys.c_str(), c.folder_mode), 0);

  const KeysFolderCheck check = Start(*state);
  EXPECT_EQ(check.state, KeysFolderState::kUsable);
  EXPECT_EQ(state->keys_folder, base + "keys/");
  EXPECT_EQ(check.folder_tightened, c.folder_tightened);
  EXPECT_EQ(check.files_tightened, c.files_tightened);
  // 0700 after start-up whatever the starting mode, including a folder that was already 0700.
  EXPECT_EQ(ModeOf(keys), 0700u);
  for (const auto& [name, mode] : c.files) {
    // Any group or other bit, or the owner's execute bit, counts as too wide. Example: 0644 & 0177
    // = 044, so 0600 is expected; 0400 & 0177 = 0, so 0400 stays.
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
    // Replaces every {keys} in the expected line, since the Both case names the folder twice.
    for (std::size_t at; (at = line.find("{keys}")) != std::string::npos;) line.replace(at, 6, base + "keys/");
    // c.line starts with a space, which follows the colon of these fixed opening words.
    EXPECT_EQ(notice.line, "made owner-only, as others could reach them:" + line);
    for (const std::string& name : c.files_tightened) EXPECT_NE(notice.text.find(name), std::string::npos);
  }

  // Told once: the next start finds nothing to change.
  auto again = std::make_unique<ProgramState>();
  // A fresh state on the same disk: since everything was tightened, the second start gives an
  // empty caption.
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

// ------------------------------------------------------------ the base folder

// An empty VEXOSAFE is no base folder; one too long for the program is
// refused whole, and nothing is then made anywhere: not at its path, and not
// in the working directory in its place.
struct BaseCase {
  const char* name;
  // Returns the VEXOSAFE value to use, built inside the given temporary folder.
  std::function<std::string(const test::TempFolder&)> vexosafe;  // nullopt-like "" means empty
  bool refused;
  bool base_is_work;  // else the base is VEXOSAFE itself
};

void PrintTo(const BaseCase& c, std::ostream* os) { *os << c.name; }

class BaseFolderCases : public StartUpTest, public ::testing::WithParamInterface<BaseCase> {};

// A folder path of exactly `length` bytes under tmp, ending with '/', its
// parent made (each name within the system's 255).
std::string PathOfLength(const test::TempFolder& tmp, std::size_t length) {
  std::string path = tmp.folder();
  // Each pass adds a name of at most 200 bytes plus '/'. Example: from a 20-byte folder and length
  // 300, the first pass gives 221 bytes, then a 78-byte name gives exactly 300.
  while (path.size() + 1 < length) {
    const std::size_t name = std::min<std::size_t>(200, length - path.size() - 1);
    path += std::string(name, 'd') + "/";
  }
  return path;
}

TEST_P(BaseFolderCases, AreUsedOrRefusedWhole) {
  const BaseCase& c = GetParam();
  const std::string work = tmp.folder() + "work/";
  fs::create_directory(work);
  const std::string given = c.vexosafe(tmp);
  // Only an accepted, non-empty base is created beforehand. A refused path must not exist, so the
  // test can show that start-up does not make it.
  if (!given.empty() && !c.refused) fs::create_directories(given);
  const InFolder in_work(work);
  const auto before = Tree(tmp.path());

  StartUpChecks checks;
  StartUpCore(*state, ProcessInputs{tmp.path() + "/work", given, {"vexosafe"}}, &checks);
  EXPECT_EQ(checks.base_too_long, c.refused);
  const std::vector<StartUpNotice> notices = TellStartUp(checks);
  if (c.refused) {
    // A refused base clears every derived folder and path, not just the base.
    EXPECT_EQ(state->base_folder, "");
    for (const auto* folder : {&state->settings_folder, &state->keys_folder, &state->help_folder})
      EXPECT_EQ(*folder, "");
    EXPECT_EQ(state->log_folder, "");
    EXPECT_EQ(state->a1_cmd_base_path, "");
    EXPECT_EQ(Tree(tmp.path()), before) << "something was made";
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].caption, "Base Folder Refused");
    EXPECT_EQ(notices[0].text, "The Base Folder Named By VEXOSAFE Is Longer Than 300 Characters:\r\n" + given +
                                   "\r\nNo Setting, Key Or Log Is Read Or Saved In This Run. Set VEXOSAFE To A "
                                   "Shorter Folder, Or Leave It Unset, And Start Again.");
    // Nothing the user does later lands in the working directory either.
    EXPECT_EQ(SetFlag(*state, Flag::kUseNotepad, false), WriteResult::kCannotOpen);
    EXPECT_EQ(SaveText(*state, TextSetting::kA1CmdBase, "cmd"), WriteResult::kCannotOpen);
    EXPECT_TRUE(fs::is_empty(work));
  } else {
    // Only the Empty case falls back to the working directory; the others use VEXOSAFE as given.
    const std::string base = c.base_is_work ? work : given;
    EXPECT_EQ(state->base_folder, base);
    EXPECT_EQ(state->settings_folder, base + "settings/");
    EXPECT_EQ(state->keys_folder, base + "keys/");
    EXPECT_TRUE(fs::is_directory(base + "log"));
    EXPECT_TRUE(notices.empty());
  }
}

// At300 is exactly 300 bytes and is accepted, while At301 is one byte longer and refused. At2000
// is the folder path plus 1990 characters and '/', well past the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, BaseFolderCases,
    ::testing::Values(
        BaseCase{"Empty", [](const test::TempFolder&) { return std::string(); }, false, true},
        BaseCase{"At300", [](const test::TempFolder& t) { return PathOfLength(t, 300); }, false, false},
        BaseCase{"At301", [](const test::TempFolder& t) { return PathOfLength(t, 301); }, true, false},
        BaseCase{"At2000", [](const test::TempFolder& t) { return t.folder() + std::string(1990, 'x') + "/"; },
                 true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ whose files

// Key files that can never be the user's alone are named at the start, with
// the reason, besides those made private.
TEST_F(KeysFolderTest, KeyFilesThatCannotBeMadePrivateAreNamed) {
  fs::create_directory(keys);
  ASSERT_EQ(chmod(keys.c_str(), 0777), 0);
  tmp.WriteFile("keys/home.key", "h");
  ASSERT_EQ(chmod((keys + "/home.key").c_str(), 0644), 0);
  tmp.WriteFile("keys/linked.key", "l");
  // A hard link gives linked.key a second name in elsewhere, so its link count is 2, which the
  // test expects to be refused as kSecondLink.
  ASSERT_EQ(link((keys + "/linked.key").c_str(), (elsewhere + "/theirs.key").c_str()), 0);
  const bool root = geteuid() == 0;
  if (root) {
    // Another user's, left wide when the folder was: the attack itself.
    tmp.WriteFile("keys/work.key", "w");
    ASSERT_EQ(chmod((keys + "/work.key").c_str(), 0666), 0);
    // Giving the file to uid 12345 needs root. It is the second refused entry, after linked.key.
    ASSERT_EQ(chown((keys + "/work.key").c_str(), 12345, 12345), 0);
  }

  const KeysFolderCheck check = Start(*state);
  // Only the user's own, single-linked, wide file is tightened. Refused files are never tightened,
  // whatever their modes.
  EXPECT_EQ(check.files_tightened, std::vector<std::string>{"home.key"});
  ASSERT_EQ(check.files_refused.size(), root ? 2u : 1u);
  EXPECT_EQ(check.files_refused[0].name, "linked.key");
  EXPECT_EQ(check.files_refused[0].why, KeyLoadResult::kSecondLink);
  const KeysFolderNotice notice = TellKeysFolder(check);
  EXPECT_EQ(notice.caption, "Keys Folder Made Private");
  const std::string refused_names =
      root ? "linked.key (Has A Second Link), work.key (Belongs To uid 12345)" : "linked.key (Has A Second Link)";
  EXPECT_NE(notice.text.find("\r\n\r\nThese Key Files In " + base + "keys/ Cannot Be Made Yours Alone And Are "
                             "Never Loaded: " + refused_names),
            std::string::npos)
      << notice.text;
  if (root) {
    EXPECT_EQ(check.files_refused[1].why, KeyLoadResult::kNotOwned);
    EXPECT_EQ(ModeOf(keys + "/work.key"), 0666u) << "another user's file is never changed";
    std::string key = "untouched";
    // Loading the other user's file fails with the same reason it was refused for at start-up.
    EXPECT_EQ(LoadKey(state->keys_folder.view(), "work.key", state->master_key_text.view(), key),
              KeyLoadResult::kNotOwned);
  }

  // Named again at every start, since they stay as they are.
  auto again = std::make_unique<ProgramState>();
  // On the second start only the refused files remain to be told, so the caption changes to "Key
  // Files Refused" and the line uses lowercase wording.
  const KeysFolderNotice second = TellKeysFolder(Start(*again));
  EXPECT_EQ(second.caption, "Key Files Refused");
  EXPECT_EQ(second.line, "key files in " + base + "keys/ that cannot be made yours alone and are never loaded: " +
                             (root ? "linked.key (has a second link), work.key (belongs to uid 12345)"
                                   : "linked.key (has a second link)"));
}

// The settings folder and its files are checked as the keys folder is: a
// refused folder is not read or written at all, another user's file is not
// read, and what others could change is made the user's alone, said once.
struct SettingsStartTest : StartUpTest {
  SettingsStartTest() { fs::create_directory(work); }
  StartUpChecks Start(ProgramState& s) {
    StartUpChecks checks;
    StartUpCore(s, ProcessInputs{work, base, {"vexosafe"}}, &checks);
    return checks;
  }
  const std::string base = tmp.folder();
  const std::string settings = base + "settings";
  const std::string work = tmp.Path("work");
};

TEST_F(SettingsStartTest, AnotherUsersSettingsFolderIsNeverRead) {
  // Creating a settings folder owned by another user needs chown, which only root may do.
  if (geteuid() != 0)
    GTEST_SKIP() << "a folder of another user can only be made by root (chown); this test runs as uid " << geteuid();
  fs::create_directory(settings);
  tmp.WriteFile("settings/a1_cmd_base.txt", "/tmp/their-program");
  tmp.WriteFile("settings/process_cmd_pref.txt", "1");
  ASSERT_EQ(chmod(settings.c_str(), 0777), 0);
  ASSERT_EQ(chown(settings.c_str(), 12345, 12345), 0);
  const auto before = Tree(tmp.path());

  const StartUpChecks checks = Start(*state);
  EXPECT_EQ(checks.settings.state, SettingsFolderState::kNotOwned);
  EXPECT_EQ(state->settings_folder, "");
  EXPECT_EQ(state->a1_cmd_base, "");
  EXPECT_EQ(state->process_cmd_pref, 0);
  // Besides reading nothing, no path into the refused folder is kept, so nothing is written there
  // later.
  EXPECT_EQ(state->process_cmd_path, "") << "no batch file is ever written there";
  const StartUpNotice notice = TellSettingsFolder(checks.settings);
  EXPECT_EQ(notice.caption, "Settings Folder Refused");
  EXPECT_EQ(notice.text, "The Settings Folder " + base +
                             "settings/ Belongs To Another User (uid 12345).\r\nNo Setting Is Read From It Or Saved "
                             "In It, And No Command Named There Is Run. Put A Folder Of Your Own There (Only You May "
                             "Change It) And Start Again.");
  // Nothing was made there (no browse files), nor changed.
  std::set<std::string> after = Tree(tmp.path());
  // Start-up still makes keys and log under the base. These two are removed before comparing, so
  // any other new entry, for example in settings, fails the test.
  for (const std::string& made : {base + "keys", base + "log"}) after.erase(made);
  EXPECT_EQ(after, before);
  // The refused folder keeps its 0777: another user's folder is never changed.
  EXPECT_EQ(ModeOf(settings), 0777u);
}

TEST_F(SettingsStartTest, ALinkAsTheSettingsFolderIsRefused) {
  const std::string elsewhere = tmp.Path("elsewhere");
  fs::create_directory(elsewhere);
  tmp.WriteFile("elsewhere/a1_cmd_base.txt", "/tmp/their-program");
  fs::create_directory_symlink(elsewhere, settings);
  const StartUpChecks checks = Start(*state);
  EXPECT_EQ(checks.settings.state, SettingsFolderState::kLink);
  EXPECT_EQ(state->settings_folder, "");
  EXPECT_EQ(state->a1_cmd_base, "");
  EXPECT_EQ(TellSettingsFolder(checks.settings).caption, "Settings Folder Refused");
  // No file is created in the link's target through the refused link.
  EXPECT_FALSE(fs::exists(elsewhere + "/notepad.txt"));
}

TEST_F(SettingsStartTest, AnotherUsersSettingsFileIsNotReadAndOwnWideOnesAreTightened) {
  fs::create_directory(settings);
  // 0777 on the folder and 0666 on one file make both tightening cases happen. email_pref.txt
  // keeps the mode it was written with and is not expected among the tightened files.
  ASSERT_EQ(chmod(settings.c_str(), 0777), 0);
  tmp.WriteFile("settings/a1_cmd_switches.txt", "[original]");
  ASSERT_EQ(chmod((settings + "/a1_cmd_switches.txt").c_str(), 0666), 0);
  tmp.WriteFile("settings/email_pref.txt", "1");
  const bool root = geteuid() == 0;
  if (root) {
    tmp.WriteFile("settings/a1_cmd_base.txt", "/tmp/their-program");
    ASSERT_EQ(chown((settings + "/a1_cmd_base.txt").c_str(), 12345, 12345), 0);
    tmp.WriteFile("settings/alternate_email_cmd_base.txt", "/tmp/their-mailer");
    ASSERT_EQ(chown((settings + "/alternate_email_cmd_base.txt").c_str(), 12345, 12345), 0);
  }

  const StartUpChecks checks = Start(*state);
  EXPECT_EQ(checks.settings.state, SettingsFolderState::kUsable);
  EXPECT_EQ(state->settings_folder, base + "settings/");
  EXPECT_TRUE(checks.settings.folder_tightened);
  // Settings are only made unwritable by others: 0777 loses the group and other write bits to
  // become 0755, and 0666 below becomes 0644. Keys, by contrast, go to 0700 and 0600.
  EXPECT_EQ(ModeOf(settings), 0755u);
  EXPECT_EQ(checks.settings.files_tightened, std::vector<std::string>{"a1_cmd_switches.txt"});
  EXPECT_EQ(ModeOf(settings + "/a1_cmd_switches.txt"), 0644u);
  // A tightened file is still read; its contents are kept.
  EXPECT_EQ(state->a1_cmd_switches, "[original]");
  EXPECT_EQ(state->email_pref, 1);
  const StartUpNotice notice = TellSettingsFolder(checks.settings);
  EXPECT_EQ(notice.caption, "Settings Made Private");
  if (root) {
    // Another user's settings file is named as refused and its value is never read into the state.
    EXPECT_EQ(state->a1_cmd_base, "");
    EXPECT_EQ(ReadEmailClientPair(*state).base, "");
    ASSERT_EQ(checks.settings.files_refused.size(), 2u);
    EXPECT_EQ(notice.line,
              "made writable by you alone, as others could change them: the settings folder " + base +
                  "settings/; 1 settings file in " + base + "settings/: a1_cmd_switches.txt; settings files in " +
                  base + "settings/ that are not yours alone, so nothing in them is read: a1_cmd_base.txt (belongs to "
                  "uid 12345), alternate_email_cmd_base.txt (belongs to uid 12345)");
  }

  // Said once: the next start has nothing to tighten (another user's files
  // are named again, since they stay).
  auto again = std::make_unique<ProgramState>();
  const StartUpChecks second = Start(*again);
  EXPECT_FALSE(second.settings.folder_tightened);
  EXPECT_TRUE(second.settings.files_tightened.empty());
  // Only root could create the other user's files, so only then does the second start still have
  // something to say.
  EXPECT_EQ(TellSettingsFolder(second.settings).caption, root ? "Settings Files Refused" : "");
}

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
  // Fills the state's file to decrypt, rebuilt line and parameter fields from the argument list.
  ReadCommandLine(*s, c.args);
  EXPECT_EQ(s->file_to_decrypt, c.file_to_decrypt);
  EXPECT_EQ(s->cmdline, c.cmdline);
  // In the comma case, field 1 is cut at the first comma, so the parameter fields are split on the
  // commas of the comma-joined line.
  EXPECT_EQ(s->cmdline_params[1], c.p02);
  EXPECT_EQ(s->cmdline_params[0], c.args[0]);
  EXPECT_EQ(s->cmdline_initial, JoinCommandLine(c.args));
}

// Worked cases: the switch is matched in either case (-FTD, -ftd) and only as the first argument
// after the program. "-ftdx=" is not the switch, and an empty path names no file.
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
  // Ten arguments: p, a2 to a9, and a10. Field 7 holds a8, the eighth argument counting p at index
  // 0.
  for (char c = '2'; c <= '9'; ++c) args.push_back(std::string{'a', c});
  args.push_back("a10");
  ReadCommandLine(*s, args);
  EXPECT_EQ(s->cmdline_params[7], "a8");

  auto big = std::make_unique<ProgramState>();
  ReadCommandLine(*big, {"p", "-ftd=/" + std::string(2500, 'q')});
  EXPECT_EQ(big->cmdline, "");  // longer than its 2000 characters
  // Worked length: "p" (1) + "," (1) + "-ftd=/" (6) + 2500 = 2508. The initial copy keeps the
  // whole line even though cmdline is left empty.
  EXPECT_EQ(big->cmdline_initial.size(), 2508u);
  EXPECT_EQ(big->file_to_decrypt, "");  // longer than its 1000 characters
}

struct FilesCase {
  std::vector<std::string> args;
  std::vector<std::string> files;
};

class CommandLineFilesTest : public ::testing::TestWithParam<FilesCase> {};

TEST_P(CommandLineFilesTest, PlainArgumentsAreFiles) {
  // Argument 0, the program itself, is never a file.
  EXPECT_EQ(CommandLineFiles(GetParam().args), GetParam().files);
}

// An empty argument and a lone "-" are dropped, and an empty one is dropped even after "--". When
// the switch comes first, including an empty "-ftd=", the result is no files at all.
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

TEST(WindowChoice, TheOptionsAreTakenOutAndTheLastCounts) {
  struct Case {
    std::vector<std::string> args;
    std::optional<bool> simple;
    std::vector<std::string> left;
  };
  // The options are removed from args, and the last of --simple and --classic decides the result.
  // nullopt means neither was given, and then args are left unchanged.
  const Case cases[] = {
      {{"vexosafe"}, std::nullopt, {"vexosafe"}},
      {{"vexosafe", "--simple", "-ftd=/x/a.vxo"}, true, {"vexosafe", "-ftd=/x/a.vxo"}},
      {{"vexosafe", "a.txt", "--classic"}, false, {"vexosafe", "a.txt"}},
      {{"vexosafe", "--classic", "--simple", "a"}, true, {"vexosafe", "a"}},
      // After "--" it is a file's name; the program's own path is never an option.
      {{"vexosafe", "--", "--simple"}, std::nullopt, {"vexosafe", "--", "--simple"}},
      {{"--simple"}, std::nullopt, {"--simple"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The argument count labels a failing case in the output.
    EXPECT_EQ(TakeWindowChoice(args), c.simple) << c.args.size();
    EXPECT_EQ(args, c.left);
  }
}

}  // namespace
}  // namespace vexo
