// Action 1 end to end: a recording program stands in for the user's
// command, run directly and through process_cmd.cmd.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ActionTestSupport.h"
#include "actions/SafeCommand.h"
#include "app/Action1.h"
#include "app/ProgramState.h"
#include "support/TempFolder.h"
#include "support/ScriptedPrompt.h"

namespace vexo {
namespace {

using test::ArgRecorder;
using test::RecordOf;
using test::ScriptedPrompt;
using test::TempFolder;
using test::Visible;
using Words = std::vector<std::string>;

enum class Way { kDirect, kBatchFile };

class Action1Test : public ::testing::TestWithParam<Way> {
 protected:
  Action1Test() {
    ResolveFolders(state_, test::BaseFolderAt(tmp_));
    state_.process_cmd_pref = GetParam() == Way::kBatchFile ? 1 : 0;
    state_.a1_cmd_base.Assign(recorder_.program());
  }

  bool Batch() const { return GetParam() == Way::kBatchFile; }
  std::string BatchFile() const { return state_.process_cmd_path.str(); }
  // Action 1 with this command is refused as handing a path to a second shell.
  void ExpectSecondShellRefused(const std::string& command, const std::string& switches) {
    state_.a1_cmd_base.Assign(command);
    state_.a1_cmd_switches.Assign(switches);
    ScriptedPrompt prompt;
    prompt.ExpectCaption(std::string(kUnquotableCaption));
    EXPECT_EQ(RunAction1(state_, prompt), ActionResult::kUnquotable) << command << " " << switches;
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, kSecondShellText);
    EXPECT_EQ(prompt.shown()[0].style, BoxStyle::kOkExclamation);
  }
  void SetPaths(const std::string& original, const std::string& resulting) {
    ASSERT_TRUE(state_.original_path.Assign(original));
    ASSERT_TRUE(state_.resulting_path.Assign(resulting));
  }
  // Runs Action 1 and gives back what the recorder received.
  std::string RunAndRecord() {
    EXPECT_EQ(RunAction1(state_, prompt_), ActionResult::kStarted);
    const auto record = recorder_.WaitForRecord();
    EXPECT_TRUE(record.has_value()) << "the command never ran";
    return record.value_or("(nothing)");
  }

  TempFolder tmp_;
  ArgRecorder recorder_{tmp_, "bin/record"};
  ProgramState state_;
  ScriptedPrompt prompt_;
};

INSTANTIATE_TEST_SUITE_P(BothWays, Action1Test, ::testing::Values(Way::kDirect, Way::kBatchFile),
                         [](const auto& info) { return info.param == Way::kDirect ? "Direct" : "BatchFile"; });

TEST_P(Action1Test, HostileNamesArriveByteForByteAndNothingElseRuns) {
  const Words names = test::HostileNames(tmp_.folder());
  state_.a1_cmd_switches.Assign("  /x [original] \"--out=[resulting]\"  ");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& o = names[i];
    const std::string& r = names[(i + 3) % names.size()];
    SetPaths(o, r);
    EXPECT_EQ(Visible(RunAndRecord()), Visible(RecordOf({"/x", o, "--out=" + r})))
        << "ORIGINAL " << Visible(o) << ", RESULTING " << Visible(r);
  }
  // Through the batch file, anything smuggled in would run after the
  // recorder; give it time to show.
  if (Batch()) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(test::CanariesIn(tmp_.folder()), Words{});
}

// A shell given a script string would read the path as commands: refused
// before anything is written or started, with or without the batch file.
TEST_P(Action1Test, ShellGivenAScriptStringIsRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"/bin/sh", "-c \"cat [original]\""},
      {"/usr/bin/env", "LC_ALL=C sh -ec 'cat \"$1\"' sh [original]"},
      {"/bin/sh", "[resulting] -c x"},  // any path in such a run counts
  };
  SetPaths("a[$(touch " + tmp_.folder() + "CANARY1)]", "x'; touch " + tmp_.folder() + "CANARY2; '");
  for (const auto& [command, switches] : cases) {
    ExpectSecondShellRefused(command, switches);
  }
  EXPECT_FALSE(TempFolder::Exists(BatchFile()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(test::CanariesIn(tmp_.folder()), Words{});
}

// An interpreter of another language given its program in the settings
// would hand the name to code that can run it: refused both ways, before
// anything is written or started.
TEST_P(Action1Test, InterpreterGivenItsProgramIsRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"awk", "\"BEGIN{system(ARGV[1])}\" [original]"},
      {"/usr/bin/perl", "-e \"system $ARGV[0]\" [original]"},
      {"python3", "-c \"import os,sys; os.system(sys.argv[1])\" [original]"},
      {"node", "-e \"require('child_process').execSync(process.argv[1])\" [original]"},
      {"sed", "-n \"1e cat\" [original]"},
      {"vim", "-es -c \"!cat %\" [original]"},
  };
  SetPaths("x; touch " + tmp_.folder() + "CANARY1", "");
  for (const auto& [command, switches] : cases) {
    ExpectSecondShellRefused(command, switches);
  }
  EXPECT_FALSE(TempFolder::Exists(BatchFile()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(test::CanariesIn(tmp_.folder()), Words{});
}

// A shell running a script file with the paths as its arguments is fine.
TEST_P(Action1Test, ShellRunningAScriptFileGetsThePaths) {
  const Words names = test::HostileNames(tmp_.folder());
  state_.a1_cmd_base.Assign("/bin/sh");
  state_.a1_cmd_switches.Assign(recorder_.program() + " [original] [resulting]");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& o = names[i];
    const std::string& r = names[(i + 2) % names.size()];
    SetPaths(o, r);
    EXPECT_EQ(Visible(RunAndRecord()), Visible(RecordOf({o, r}))) << "ORIGINAL " << Visible(o);
  }
  if (Batch()) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(test::CanariesIn(tmp_.folder()), Words{});
}

TEST_P(Action1Test, CommandAndSwitchesAreTrimmedOfSpacesOnly) {
  state_.a1_cmd_base.Assign("   " + recorder_.program() + "  ");
  state_.a1_cmd_switches.Assign(" \t[original] ");
  SetPaths("/d/o.txt", "");
  // A tab separates words for the shell and for the direct start alike.
  EXPECT_EQ(RunAndRecord(), RecordOf({"/d/o.txt"}));
}

TEST_P(Action1Test, EmptySwitchesStartTheCommandWithoutArguments) {
  state_.a1_cmd_switches.Clear();
  EXPECT_EQ(RunAndRecord(), "");
  if (Batch()) {
    EXPECT_EQ(TempFolder::ReadFile(BatchFile()), recorder_.program() + " ");
  }
}

TEST_P(Action1Test, EmptyCommandWithSwitchesIsNotDesignated) {
  state_.a1_cmd_base.Clear();
  state_.a1_cmd_switches.Assign("[original]");
  prompt_.ExpectCaption(std::string(kAction1NotDesignatedCaption));
  EXPECT_EQ(RunAction1(state_, prompt_), ActionResult::kNotDesignated);
  ASSERT_EQ(prompt_.shown().size(), 1u);
  EXPECT_EQ(prompt_.shown()[0].text,
            "Please Visit The 'Settings' Dialog Box and Designate The 'Action 1' Command and Switches.");
  EXPECT_EQ(prompt_.shown()[0].caption, "'Action 1' Has Not Been Designated");
  EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kOk);
  EXPECT_FALSE(TempFolder::Exists(BatchFile()));
}

TEST_P(Action1Test, DiagnosticShowsWhatRuns) {
  state_.ema1_diagnostic = 1;
  state_.a1_cmd_switches.Assign("-v [original] [resulting]");
  SetPaths("/d/my file.txt", "/d/plain.vxo");
  prompt_.ExpectCaption("Final Assembled String");
  RunAndRecord();
  ASSERT_EQ(prompt_.shown().size(), 1u);
  const std::string& shown = prompt_.shown()[0].text;
  EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kOk);
  if (Batch()) {
    EXPECT_EQ(shown, recorder_.program() + " -v '/d/my file.txt' '/d/plain.vxo'");
    EXPECT_EQ(TempFolder::ReadFile(BatchFile()), shown);
  } else {
    EXPECT_EQ(shown, recorder_.program() + " -v '/d/my file.txt' /d/plain.vxo");
  }
}

TEST_P(Action1Test, QuotedProgramPathWithSpaces) {
  ArgRecorder spaced(tmp_, "my tools/record");
  state_.a1_cmd_base.Assign(" \"" + spaced.program() + "\" ");
  state_.a1_cmd_switches.Assign("[resulting]");
  SetPaths("", "/d/r s.vxo");
  EXPECT_EQ(RunAction1(state_, prompt_), ActionResult::kStarted);
  const auto record = spaced.WaitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, RecordOf({"/d/r s.vxo"}));
}

TEST_P(Action1Test, OverlongCommandLineIsRefusedNotCut) {
  const std::string long_path = "/" + std::string(600, 'p');
  struct Case {
    std::string switches;
    std::string original;
  };
  const Case cases[] = {
      {"[original] [original]", long_path},                           // the expansion itself
      {std::string(1000 - 1 - recorder_.program().size(), 'x'), ""},  // exactly 1000 fits ...
      {std::string(1001 - 1 - recorder_.program().size(), 'x'), ""},  // ... one more does not
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    state_.a1_cmd_switches.Assign(cases[k].switches);
    SetPaths(cases[k].original, "");
    if (k == 1) {
      EXPECT_EQ(RunAndRecord(), RecordOf({cases[k].switches}));
      continue;
    }
    ScriptedPrompt prompt;
    prompt.ExpectCaption("Command Line Too Long");
    EXPECT_EQ(RunAction1(state_, prompt), ActionResult::kTooLong);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text,
              "The Assembled Command Line Is Longer Than 1000 Characters. Shorten The Command Or Switches In "
              "The Settings Dialog.");
    EXPECT_EQ(prompt.shown()[0].style, BoxStyle::kOkExclamation);
  }
  if (Batch()) {
    // Quoting the path makes the batch line longer than the plain text.
    state_.a1_cmd_switches.Assign("[original]");
    SetPaths("/" + std::string(997 - recorder_.program().size(), 'q'), "");
    prompt_.ExpectCaption("Command Line Too Long");
    EXPECT_EQ(RunAction1(state_, prompt_), ActionResult::kTooLong);
  }
}

using DirectRunTest = Action1Test;
INSTANTIATE_TEST_SUITE_P(Direct, DirectRunTest, ::testing::Values(Way::kDirect));

// Through the batch file only the shell learns that the program is missing.
TEST_P(DirectRunTest, CommandThatCannotStartIsNotReported) {
  state_.a1_cmd_base.Assign(tmp_.Path("no-such-program"));
  EXPECT_EQ(RunAction1(state_, prompt_), ActionResult::kCannotStart);
  EXPECT_TRUE(prompt_.shown().empty());
}

using BatchFileTest = Action1Test;
INSTANTIATE_TEST_SUITE_P(Batch, BatchFileTest, ::testing::Values(Way::kBatchFile));

TEST_P(BatchFileTest, TwoRunsLeaveOnlyTheSecondLine) {
  state_.a1_cmd_switches.Assign("[original]");
  SetPaths("/d/first one.txt", "");
  EXPECT_EQ(RunAndRecord(), RecordOf({"/d/first one.txt"}));
  SetPaths("/d/second.txt", "");
  EXPECT_EQ(RunAndRecord(), RecordOf({"/d/second.txt"}));
  EXPECT_EQ(TempFolder::ReadFile(BatchFile()), recorder_.program() + " '/d/second.txt'");
}

TEST_P(BatchFileTest, CommandIsTheUsersShellText) {
  state_.a1_cmd_base.Assign("cd / && X=1 " + recorder_.program());
  state_.a1_cmd_switches.Assign("[original] \"$X\"");
  SetPaths("/d/o", "");
  EXPECT_EQ(RunAndRecord(), RecordOf({"/d/o", ""}));
}

TEST_P(BatchFileTest, PlaceholderInACommandSubstitutionIsRefused) {
  state_.a1_cmd_switches.Assign("$(cat [original])");
  SetPaths("/d/o", "");
  prompt_.ExpectCaption("Cannot Quote The File Name");
  EXPECT_EQ(RunAction1(state_, prompt_), ActionResult::kUnquotable);
  EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kOkExclamation);
  EXPECT_FALSE(TempFolder::Exists(BatchFile()));
}

TEST_P(BatchFileTest, SecondShellInTheLineIsRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"eval", "cat [original]"},
      {"x=1;", "let x=[original]"},
      {recorder_.program(), "[original] | sh"},
      {"true &&", "[[ [original] -eq 0 ]]"},
      {"trap", "\"echo [original]\" EXIT"},
  };
  SetPaths("a[$(touch " + tmp_.folder() + "CANARY1)]", "");
  for (const auto& [command, switches] : cases) {
    ExpectSecondShellRefused(command, switches);
  }
  EXPECT_FALSE(TempFolder::Exists(BatchFile()));
  EXPECT_FALSE(recorder_.HasRecord());
  EXPECT_EQ(test::CanariesIn(tmp_.folder()), Words{});
}

// A command word from a variable or a function of the line, a script the
// line writes and runs, and xargs cutting a name at its blanks.
TEST_P(BatchFileTest, LineThatHandsTheNameOnIsRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"x=eval;", "\"$x\" [original]"},
      {"f() { \"$@\"; };", "f eval [original]"},
      {"echo", "[original] > s.sh; sh s.sh"},
      {"echo", "[original] > s.sh; . ./s.sh"},
      {"printf", "\"%s\\n\" [original] | xargs " + recorder_.program()},
  };
  SetPaths("x; touch " + tmp_.folder() + "CANARY1", "");
  for (const auto& [command, switches] : cases) {
    ExpectSecondShellRefused(command, switches);
  }
  EXPECT_FALSE(TempFolder::Exists(BatchFile()));
  EXPECT_FALSE(recorder_.HasRecord());
  EXPECT_EQ(test::CanariesIn(tmp_.folder()), Words{});
}

// dash, where it exists, runs the batch file: no bash arithmetic, no [[ ]].
TEST_P(BatchFileTest, RunByDashWhereItExists) {
  if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "no /bin/dash";
  state_.a1_cmd_switches.Assign("\"$(readlink /proc/$$/exe)\"");
  EXPECT_EQ(RunAndRecord(), RecordOf({std::filesystem::canonical("/bin/dash").string()}));
}

TEST_P(BatchFileTest, BatchFileThatCannotBeReplacedRunsNothing) {
  // A folder where the batch file should be: it can be neither removed as a
  // file nor written.
  ASSERT_EQ(mkdir(BatchFile().c_str(), 0755), 0);
  state_.a1_cmd_switches.Assign("[original]");
  EXPECT_EQ(RunAction1(state_, prompt_), ActionResult::kBatchNotWritten);
  EXPECT_TRUE(prompt_.shown().empty());
}

}  // namespace
}  // namespace vexo
