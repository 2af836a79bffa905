#include "app/Help.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"
#include "support/ScriptedPrompt.h"

namespace vexo {
namespace {

// A stand-in for xdg-open, first on PATH, that appends "<argc>:<first
// argument>" to a log per call, so a test sees exactly what was opened.
class RecordingOpener {
 public:
  RecordingOpener() {
    const std::string script = bin_.WriteFile("xdg-open",
                                              "#!/bin/sh\n"
                                              "printf '%s:%s\\n' \"$#\" \"$1\" >> \"$(dirname \"$0\")/calls.log\"\n");
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    if (path) saved_path_ = path;
    const std::string ours = bin_.path() + (path ? ":" + saved_path_ : std::string());
    setenv("PATH", ours.c_str(), 1);
  }
  ~RecordingOpener() {
    if (saved_path_.empty())
      unsetenv("PATH");
    else
      setenv("PATH", saved_path_.c_str(), 1);
  }

  // The calls logged, sorted (the openers run detached, in no fixed order),
  // once `count` have arrived and a little time has passed for any call
  // that should not have been made; or after a few seconds.
  std::vector<std::string> WaitForCalls(std::size_t count) const {
    for (int i = 0; i < 250 && Calls().size() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<std::string> calls = Calls();
    std::sort(calls.begin(), calls.end());
    return calls;
  }

 private:
  std::vector<std::string> Calls() const {
    std::vector<std::string> lines;
    const std::string log = test::TempFolder::ReadFile(bin_.Path("calls.log"));
    std::size_t start = 0;
    for (std::size_t nl; (nl = log.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(log.substr(start, nl - start));
    return lines;
  }

  test::TempFolder bin_;
  std::string saved_path_;
};

struct MiniHelpTest : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
  test::ScriptedPrompt prompt;

  MiniHelpTest() {
    state->help_folder.Assign(tmp.folder());
    state->use_notepad = 0;
  }
  std::string HelpPath(std::string_view name) const { return tmp.folder() + std::string(name); }
};

TEST_F(MiniHelpTest, ReadsTheFileIntoTheBrowserText) {
  const std::string text = "Main window\r\n  Browse For File  picks the ORIGINAL file\r\n";
  tmp.WriteFile("MiniHelp01.txt", text);
  state->browser_text.Assign("the last report");
  EXPECT_EQ(ShowMiniHelp(*state, prompt, kMainHelpFile), MiniHelpResult::kShowTextBrowser);
  EXPECT_EQ(state->browser_text, text);
  EXPECT_TRUE(prompt.shown().empty());
}

// Files up to the browser's 20,000 characters are shown whole, longer ones
// by their first 20,000 characters.
TEST_F(MiniHelpTest, ShowsAtMostTheFirstTwentyThousandCharacters) {
  for (const std::size_t length : {std::size_t{0}, std::size_t{19999}, std::size_t{20000}, std::size_t{20001},
                                   std::size_t{65536}}) {
    std::string text(length, 'x');
    for (std::size_t i = 0; i < length; i += 97) text[i] = static_cast<char>('a' + i % 26);
    tmp.WriteFile("MiniHelp02.txt", text);
    state->browser_text.Assign("stale");
    EXPECT_EQ(ShowMiniHelp(*state, prompt, kKeyHelpFile), MiniHelpResult::kShowTextBrowser) << length;
    EXPECT_EQ(state->browser_text.view(), std::string_view(text).substr(0, 20000)) << length;
  }
  EXPECT_TRUE(prompt.shown().empty());
}

struct ReadFailure {
  bool as_folder;  // a folder where the file should be
  int use_notepad;
  const char* text;
};

TEST_F(MiniHelpTest, AFileThatCannotBeReadIsReportedWithItsPath) {
  const ReadFailure cases[] = {
      {false, 0, "Can't Open MiniHelp File, Probably Not Exist."},
      {false, 1, "Can't Open MiniHelp File, Probably Not Exist."},
      {true, 0, "Error Getting MiniHelp File Length."},
  };
  RecordingOpener opener;
  std::filesystem::create_directory(tmp.Path("folder"));
  for (const ReadFailure& c : cases) {
    const std::string_view file = c.as_folder ? "folder" : "MiniHelp04.txt";
    state->use_notepad = c.use_notepad;
    state->browser_text.Assign("kept");
    prompt.ExpectCaption(HelpPath(file));
    EXPECT_EQ(ShowMiniHelp(*state, prompt, file), MiniHelpResult::kFailed);
    ASSERT_FALSE(prompt.shown().empty());
    EXPECT_EQ(prompt.shown().back().text, c.text);
    EXPECT_EQ(prompt.shown().back().style, BoxStyle::kOk);
    EXPECT_EQ(state->browser_text, "kept");
  }
  // A file that could not be read is never handed on: the one call logged is
  // this readable file's.
  tmp.WriteFile("MiniHelp01.txt", "help");
  state->use_notepad = 1;
  EXPECT_EQ(ShowMiniHelp(*state, prompt, kMainHelpFile), MiniHelpResult::kOpenedWithProgram);
  EXPECT_EQ(opener.WaitForCalls(1), std::vector<std::string>{"1:" + HelpPath(kMainHelpFile)});
}

TEST_F(MiniHelpTest, WithUseNotepadTheFileGoesToTheAssociatedProgramAsOneArgument) {
  RecordingOpener opener;
  // Spaces in the folder must not split the argument.
  const std::string folder = tmp.Path("my help files") + "/";
  std::filesystem::create_directory(folder);
  state->help_folder.Assign(folder);
  state->use_notepad = 1;
  const std::string longer(20001, 'h');  // too long for the browser, fine for an editor
  std::ofstream(folder + "MiniHelp04.txt", std::ios::binary) << longer;

  EXPECT_EQ(ShowMiniHelp(*state, prompt, kSettingsHelpFile), MiniHelpResult::kOpenedWithProgram);
  EXPECT_EQ(opener.WaitForCalls(1), std::vector<std::string>{"1:" + folder + "MiniHelp04.txt"});
  // The file is read in this mode too.
  EXPECT_EQ(state->browser_text.view(), std::string_view(longer).substr(0, 20000));
  EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(MiniHelpTest, MasterHelpOpensThePageUnderTheRawVexosafeValue) {
  RecordingOpener opener;
  state->base_folder.Assign("/elsewhere/");
  state->env_base.Assign(tmp.Path("base with space") + "/");
  ShowMasterHelp(*state);
  // Unset VEXOSAFE: the bare name, relative to the working directory.
  state->env_base.Clear();
  ShowMasterHelp(*state);
  EXPECT_EQ(opener.WaitForCalls(2),
            (std::vector<std::string>{"1:" + tmp.Path("base with space") + "/vexosafe_master_help.html",
                                      "1:vexosafe_master_help.html"}));  // sorted
  EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(MiniHelpTest, MasterHelpPathOverAThousandCharactersOpensNothing) {
  RecordingOpener opener;
  state->env_base.Assign("/" + std::string(975, 'd') + "/");  // + 25 characters = 1002
  ShowMasterHelp(*state);
  state->env_base.Assign("/" + std::string(973, 'd') + "/");  // exactly 1000
  ShowMasterHelp(*state);
  const auto calls = opener.WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].size(), 2u + 1000u);
}

}  // namespace
}  // namespace vexo
