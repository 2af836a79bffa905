/*
 * Tests the settings files kept in the base folder's settings/ subfolder. Start-up loads flag and
 * text files into ProgramState, SetFlag and SaveText write them back at once, and
 * ReadEmailClientPair rereads the alternate email command files at each use. The fixture runs
 * StartUpCore against a fresh temporary folder, and Put places files first so the load sees them.
 * The loaders also work on a bare SettingsRecord that holds only folder and path fields. A file
 * over its buffer size is refused by the reader and reads as empty, while the file itself stays as
 * it was.
 */
#include "settings/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <map>
#include <memory>

#include "app/StartUp.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// A start of the program with VEXOSAFE pointing at a fresh folder.
struct SettingsTest : ::testing::Test {
  TempFolder tmp;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();

  // Start-up places the settings folder at settings/ under the temporary base folder.
  std::string Settings() const { return tmp.folder() + "settings/"; }
  // Each call runs start-up on the same state, with only the program name as argument.
  void Start() { StartUpCore(*state, ProcessInputs{tmp.path(), tmp.folder(), {"vexosafe"}}); }
  // Writes a settings file before the start.
  void Put(const std::string& name, std::string_view bytes) const {
    // Creates the folder so files can be placed before start-up would make it.
    fs::create_directories(Settings());
    tmp.WriteFile("settings/" + name, bytes);
  }
  std::string Get(const std::string& name) const { return TempFolder::ReadFile(Settings() + name); }
  bool Has(const std::string& name) const { return TempFolder::Exists(Settings() + name); }
};

// A settings file read afresh at each use is read only while it is the
// user's alone: one others could change since the start reads as empty.
TEST_F(SettingsTest, AFileOthersCouldChangeIsNotReadAtUse) {
  Start();
  ASSERT_EQ(SaveText(*state, TextSetting::kAlternateEmailCmdBase, "/usr/bin/mailer"), WriteResult::kOk);
  // Both alternate email files now exist and belong to the running user, so the pair can be read.
  ASSERT_EQ(SaveText(*state, TextSetting::kAlternateEmailCmdSwitches, "[resulting]"), WriteResult::kOk);
  EXPECT_EQ(ReadEmailClientPair(*state).base, "/usr/bin/mailer");
  // Each mode and whether the base file is still read: with write for the owner only (0644, 0600)
  // it is, while group or other write (0664, 0646) makes it read as empty.
  const std::pair<mode_t, bool> modes[] = {{0644, true}, {0600, true}, {0664, false}, {0646, false}};
  for (const auto& [mode, read] : modes) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod((Settings() + "alternate_email_cmd_base.txt").c_str(), mode), 0);
    EXPECT_EQ(IsOwnSettingsFile(Settings() + "alternate_email_cmd_base.txt"), read);
    const EmailClientPair pair = ReadEmailClientPair(*state);
    EXPECT_EQ(pair.base, read ? "/usr/bin/mailer" : "");
    // The switches file keeps its own mode, so it is read in every round.
    EXPECT_EQ(pair.switches, "[resulting]");
  }
  if (geteuid() != 0) return;  // another user's file can only be made by root (chown)
  ASSERT_EQ(chmod((Settings() + "alternate_email_cmd_base.txt").c_str(), 0644), 0);
  // Owned by uid 12345 rather than the running user, the file reads as empty even with mode 0644.
  ASSERT_EQ(chown((Settings() + "alternate_email_cmd_base.txt").c_str(), 12345, 12345), 0);
  EXPECT_EQ(ReadEmailClientPair(*state).base, "");
  // Replaced by the user's own when the user saves the setting again.
  ASSERT_EQ(SaveText(*state, TextSetting::kAlternateEmailCmdBase, "/usr/bin/mine"), WriteResult::kOk);
  EXPECT_EQ(ReadEmailClientPair(*state).base, "/usr/bin/mine");
}

// A first start writes only the two browse files and notepad.txt; the '1' in notepad.txt also
// turns use_notepad on, while the other flags stay 0 and the texts empty.
TEST_F(SettingsTest, FirstStartCreatesExactlyThreeFiles) {
  Start();
  std::map<std::string, std::string> files;
  // Collects the name and content of each file in the settings folder, so any extra file makes the
  // comparison fail.
  for (const auto& e : fs::directory_iterator(Settings())) files[e.path().filename().string()] = Get(e.path().filename());
  const std::map<std::string, std::string> expected{
      {"browse_directory.txt", test::FirstBrowseStart()},
      {"browse_directory2.txt", test::FirstBrowseStart()},
      {"notepad.txt", "1"},
  };
  EXPECT_EQ(files, expected);
  EXPECT_EQ(state->use_notepad, 1);
  EXPECT_EQ(state->email_pref, 0);
  EXPECT_EQ(state->ema1_diagnostic, 0);
  EXPECT_EQ(state->process_cmd_pref, 0);
  EXPECT_EQ(state->a1_cmd_base, "");
  EXPECT_EQ(state->a1_cmd_switches, "");
  // The created browse files are taken only at their next read.
  EXPECT_EQ(state->browse_directory, "");
  EXPECT_EQ(state->browse_directory2, "");
}

struct ParseCase {
  const char* text;
  std::int32_t value;
};

class ParseFlagTest : public ::testing::TestWithParam<ParseCase> {};

// ParseFlag skips leading whitespace, takes an optional sign and digits, stops at the first other
// character and clamps to the int32 range; with no digits it gives 0.
TEST_P(ParseFlagTest, ReadsTheLeadingNumber) { EXPECT_EQ(ParseFlag(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Texts, ParseFlagTest,
                         ::testing::Values(ParseCase{"1", 1}, ParseCase{"1\r\n", 1}, ParseCase{"2", 2},
                                           ParseCase{"0", 0}, ParseCase{"", 0}, ParseCase{"yes", 0},
                                           ParseCase{"  \t\n7x", 7}, ParseCase{"-3", -3}, ParseCase{"+4", 4},
                                           ParseCase{"- 1", 0}, ParseCase{"1 2", 1}, ParseCase{"x1", 0},
                                           ParseCase{"99999999999", INT32_MAX},
                                           ParseCase{"-99999999999", INT32_MIN}));

// Each flag file as start-up reads it.
struct FlagFileCase {
  const char* file;
  std::string content;
  // Pointer to the ProgramState field that the file loads into.
  std::int32_t ProgramState::*field;
  std::int32_t value;
};

class FlagFileTest : public SettingsTest, public ::testing::WithParamInterface<FlagFileCase> {};

TEST_P(FlagFileTest, LoadsAtStartUp) {
  const auto& c = GetParam();
  // In these cases only the exact text '1' turns notepad.txt on, so '1\n' reads as 0, while the
  // other flag files take the leading number.
  Put(c.file, c.content);
  Start();
  EXPECT_EQ((*state).*c.field, c.value) << c.file << " holding \"" << c.content << '"';
  EXPECT_EQ(Get(c.file), c.content) << "a file that exists is never rewritten by the load";
}

// Flag files over their buffer (1000 bytes, 2000 for ema1_diagnostic.txt and
// notepad.txt) are refused by the reader and read as empty.
INSTANTIATE_TEST_SUITE_P(
    Files, FlagFileTest,
    ::testing::Values(FlagFileCase{"process_cmd_pref.txt", "1\n", &ProgramState::process_cmd_pref, 1},
                      FlagFileCase{"process_cmd_pref.txt", "2", &ProgramState::process_cmd_pref, 2},
                      FlagFileCase{"process_cmd_pref.txt", "batch", &ProgramState::process_cmd_pref, 0},
                      FlagFileCase{"email_pref.txt", "2", &ProgramState::email_pref, 2},
                      FlagFileCase{"email_pref.txt", "MAPI", &ProgramState::email_pref, 0},
                      FlagFileCase{"email_pref.txt", "1\n", &ProgramState::email_pref, 1},
                      FlagFileCase{"email_pref.txt", "1" + std::string(999, ' '), &ProgramState::email_pref, 1},
                      FlagFileCase{"email_pref.txt", "1" + std::string(1000, ' '), &ProgramState::email_pref, 0},
                      FlagFileCase{"ema1_diagnostic.txt", "1\n", &ProgramState::ema1_diagnostic, 1},
                      FlagFileCase{"ema1_diagnostic.txt", "1" + std::string(1999, ' '),
                                   &ProgramState::ema1_diagnostic, 1},
                      FlagFileCase{"ema1_diagnostic.txt", "1" + std::string(2000, ' '),
                                   &ProgramState::ema1_diagnostic, 0},
                      FlagFileCase{"notepad.txt", "1", &ProgramState::use_notepad, 1},
                      FlagFileCase{"notepad.txt", "1\n", &ProgramState::use_notepad, 0},
                      FlagFileCase{"notepad.txt", "0", &ProgramState::use_notepad, 0},
                      FlagFileCase{"notepad.txt", "yes", &ProgramState::use_notepad, 0},
                      FlagFileCase{"notepad.txt", "", &ProgramState::use_notepad, 0},
                      FlagFileCase{"notepad.txt", std::string(2001, '1'), &ProgramState::use_notepad, 0},
                      FlagFileCase{"simple_window.txt", "1\n", &ProgramState::use_simple_window, 1},
                      FlagFileCase{"simple_window.txt", "0", &ProgramState::use_simple_window, 0}));

TEST_F(SettingsTest, TextsAreTakenByteForByte) {
  // Texts keep leading and trailing spaces and CR LF as written; 1000 bytes is the longest text
  // taken.
  Put("a1_cmd_base.txt", "  /usr/bin/tool --x \r\n");
  Put("a1_cmd_switches.txt", std::string(1000, 's'));
  Start();
  EXPECT_EQ(state->a1_cmd_base, "  /usr/bin/tool --x \r\n");
  EXPECT_EQ(state->a1_cmd_switches, std::string(1000, 's'));
}

TEST_F(SettingsTest, OverlongTextIsNotTaken) {
  // 1001 bytes is one over the text buffer, so a1_cmd_base stays empty while the browse file
  // beside it still loads.
  Put("a1_cmd_base.txt", std::string(1001, 'b'));
  Put("browse_directory.txt", "/far/away/*.*");
  Start();
  EXPECT_EQ(state->a1_cmd_base, "");
  EXPECT_EQ(state->browse_directory, "/far/away/*.*");
  EXPECT_EQ(Get("a1_cmd_base.txt").size(), 1001u) << "the file itself is left alone";

  // Later reads keep the field as it was, rather than emptying it.
  tmp.WriteFile("settings/browse_directory.txt", std::string(1001, 'd'));
  ReadBrowseFile(*state, BrowseFile::kOriginalFolder);
  EXPECT_EQ(state->browse_directory, "/far/away/*.*");
  // A file that has gone reads as empty.
  fs::remove(Settings() + "browse_directory.txt");
  ReadBrowseFile(*state, BrowseFile::kOriginalFolder);
  EXPECT_EQ(state->browse_directory, "");
}

TEST_F(SettingsTest, SetFlagStoresAndWritesAtOnce) {
  // SetFlag writes '1' or '0' as the whole file, with no newline, and updates the field in the
  // same call.
  Start();
  const struct {
    Flag flag;
    const char* file;
    std::int32_t ProgramState::*field;
  } flags[] = {{Flag::kProcessCmdPref, "process_cmd_pref.txt", &ProgramState::process_cmd_pref},
               {Flag::kEmailPref, "email_pref.txt", &ProgramState::email_pref},
               {Flag::kEma1Diagnostic, "ema1_diagnostic.txt", &ProgramState::ema1_diagnostic},
               {Flag::kUseNotepad, "notepad.txt", &ProgramState::use_notepad},
               {Flag::kUseSimpleWindow, "simple_window.txt", &ProgramState::use_simple_window}};
  for (const auto& f : flags) {
    EXPECT_EQ(SetFlag(*state, f.flag, true), WriteResult::kOk) << f.file;
    EXPECT_EQ((*state).*f.field, 1) << f.file;
    EXPECT_EQ(Get(f.file), "1") << f.file;
    SetFlag(*state, f.flag, false);
    EXPECT_EQ((*state).*f.field, 0) << f.file;
    EXPECT_EQ(Get(f.file), "0") << f.file;
  }
}

TEST_F(SettingsTest, SaveTextWritesTheFileAndTakesActionOneTexts) {
  Start();
  // The action one texts are checked both in the state and in their files.
  SaveText(*state, TextSetting::kA1CmdBase, "tool ");
  SaveText(*state, TextSetting::kA1CmdSwitches, "[original] [resulting]");
  SaveText(*state, TextSetting::kAlternateEmailCmdBase, "mailer");
  SaveText(*state, TextSetting::kAlternateEmailCmdSwitches, "");
  EXPECT_EQ(state->a1_cmd_base, "tool ");
  EXPECT_EQ(state->a1_cmd_switches, "[original] [resulting]");
  EXPECT_EQ(Get("a1_cmd_base.txt"), "tool ");
  EXPECT_EQ(Get("alternate_email_cmd_base.txt"), "mailer");
  EXPECT_TRUE(Has("alternate_email_cmd_switches.txt")) << "an empty box writes an empty file";
  EXPECT_EQ(Get("alternate_email_cmd_switches.txt"), "");

  // Too long for the field: the field keeps its value, the file is written.
  SaveText(*state, TextSetting::kA1CmdBase, std::string(1001, 'x'));
  EXPECT_EQ(state->a1_cmd_base, "tool ");
  EXPECT_EQ(Get("a1_cmd_base.txt"), std::string(1001, 'x'));
}

TEST_F(SettingsTest, EmailClientPairIsReadAfreshAtEachUse) {
  Start();
  EmailClientPair pair = ReadEmailClientPair(*state);
  EXPECT_EQ(pair.base, "");
  EXPECT_EQ(pair.switches, "");

  // Files written after start-up are seen at the next read, with their spaces kept.
  tmp.WriteFile("settings/alternate_email_cmd_base.txt", " mailer ");
  tmp.WriteFile("settings/alternate_email_cmd_switches.txt", "/a");
  pair = ReadEmailClientPair(*state);
  EXPECT_EQ(pair.base, " mailer ");
  EXPECT_EQ(pair.switches, "/a");

  fs::remove(Settings() + "alternate_email_cmd_base.txt");
  // The base file is gone and the switches file is one byte over 1000, so both parts read as
  // empty.
  tmp.WriteFile("settings/alternate_email_cmd_switches.txt", std::string(1001, 'w'));
  pair = ReadEmailClientPair(*state);
  EXPECT_EQ(pair.base, "");
  EXPECT_EQ(pair.switches, "");
}

TEST_F(SettingsTest, SecondStartReadsWhatTheFirstLeft) {
  Start();
  SetFlag(*state, Flag::kEmailPref, true);
  SetFlag(*state, Flag::kUseNotepad, false);
  SaveText(*state, TextSetting::kA1CmdBase, "tool");
  SaveBrowseFolder(*state, BrowseFile::kResultingFolder, "/out/");

  auto again = std::make_unique<ProgramState>();
  // A second start on a new state in the same folder must load what the first start's calls saved.
  StartUpCore(*again, ProcessInputs{tmp.path(), tmp.folder(), {"vexosafe"}});
  EXPECT_EQ(again->email_pref, 1);
  EXPECT_EQ(again->use_notepad, 0);
  EXPECT_EQ(again->a1_cmd_base, "tool");
  EXPECT_EQ(again->browse_directory2, "/out/*.*");
  // browse_directory was not saved again, so it keeps the value the first start wrote.
  EXPECT_EQ(again->browse_directory, test::FirstBrowseStart());
}

TEST_F(SettingsTest, ABareRecordReadsWhatTheProgramLeft) {
  Start();
  SetFlag(*state, Flag::kEmailPref, true);
  SetFlag(*state, Flag::kUseNotepad, false);
  SaveText(*state, TextSetting::kA1CmdBase, "tool");
  SaveBrowseFolder(*state, BrowseFile::kResultingFolder, "/out/");

  // Only the folders and paths start-up formed; every value is a default.
  SettingsRecord record;
  record.base_folder.Assign(state->base_folder.view());
  // The same member pointers are applied to ProgramState, so it carries these SettingsRecord
  // fields under the same names.
  for (auto where : {&SettingsRecord::settings_folder, &SettingsRecord::process_cmd_pref_path,
                     &SettingsRecord::email_pref_path, &SettingsRecord::alternate_email_cmd_base_path,
                     &SettingsRecord::alternate_email_cmd_switches_path, &SettingsRecord::a1_cmd_base_path,
                     &SettingsRecord::a1_cmd_switches_path, &SettingsRecord::ema1_diagnostic_path,
                     &SettingsRecord::notepad_path})
    (record.*where).Assign(((*state).*where).view());
  // Each loader takes only the record, so the values must come from the files alone and not from
  // the state.
  for (auto load : {LoadProcessCmdPref, LoadEmailPref, LoadA1CmdTexts, LoadEma1Diagnostic, LoadBrowseDirectories,
                    LoadNotepad})
    load(record);
  EXPECT_EQ(record.email_pref, 1);
  EXPECT_EQ(record.use_notepad, 0);
  EXPECT_EQ(record.a1_cmd_base, "tool");
  EXPECT_EQ(record.browse_directory2, "/out/*.*");
  EXPECT_EQ(record.browse_directory, test::FirstBrowseStart());
}

TEST_F(SettingsTest, NothingIsWrittenWithoutASettingsFolder) {
  // A base folder too long for the settings folder leaves it empty; the
  // names alone would then land in whatever folder the process runs in.
  char* before = getcwd(nullptr, 0);
  ASSERT_NE(before, nullptr);
  // Running in the temporary folder makes any file written under a bare name appear there.
  ASSERT_EQ(chdir(tmp.path().c_str()), 0);
  // Only the base folder and bare file names are set; the settings folder is left empty.
  state->base_folder.Assign("/nowhere/");
  state->notepad_path.Assign("notepad.txt");
  state->email_pref_path.Assign("email_pref.txt");
  LoadBrowseDirectories(*state);
  LoadNotepad(*state);
  SetFlag(*state, Flag::kEmailPref, true);
  SaveText(*state, TextSetting::kAlternateEmailCmdBase, "mailer");
  EXPECT_EQ(state->email_pref, 1) << "the field changes all the same";
  // No load or save created a file, since none of them acts without a settings folder.
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  ASSERT_EQ(chdir(before), 0);
  free(before);
}

}  // namespace
}  // namespace vexo
