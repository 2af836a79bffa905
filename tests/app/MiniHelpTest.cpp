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

struct MiniHelpTest : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
  test::ScriptedPrompt prompt;
  std::string path;  // the file ShowMiniHelp read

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
  EXPECT_EQ(ShowMiniHelp(*state, prompt, kMainHelpFile, path), MiniHelpResult::kShowTextBrowser);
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
    EXPECT_EQ(ShowMiniHelp(*state, prompt, kKeyHelpFile, path), MiniHelpResult::kShowTextBrowser) << length;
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
  std::filesystem::create_directory(tmp.Path("folder"));
  for (const ReadFailure& c : cases) {
    const std::string_view file = c.as_folder ? "folder" : "MiniHelp04.txt";
    state->use_notepad = c.use_notepad;
    state->browser_text.Assign("kept");
    prompt.ExpectCaption(HelpPath(file));
    // Never handed to the program for text files either.
    EXPECT_EQ(ShowMiniHelp(*state, prompt, file, path), MiniHelpResult::kFailed);
    ASSERT_FALSE(prompt.shown().empty());
    EXPECT_EQ(prompt.shown().back().text, c.text);
    EXPECT_EQ(prompt.shown().back().style, BoxStyle::kOk);
    EXPECT_EQ(state->browser_text, "kept");
  }
}

TEST_F(MiniHelpTest, WithUseNotepadTheFileIsForTheProgramAndStillRead) {
  state->use_notepad = 1;
  const std::string longer(20001, 'h');  // too long for the browser, fine for an editor
  tmp.WriteFile("MiniHelp04.txt", longer);
  EXPECT_EQ(ShowMiniHelp(*state, prompt, kSettingsHelpFile, path), MiniHelpResult::kOpenWithProgram);
  EXPECT_EQ(path, HelpPath("MiniHelp04.txt"));
  // The file is read in this mode too: the Text Browser shows it when no
  // program does.
  EXPECT_EQ(state->browser_text.view(), std::string_view(longer).substr(0, 20000));
  EXPECT_TRUE(prompt.shown().empty());
}

// The base folder's copy first, then the installed one, then the one beside
// the program; the base folder's path when there is none, so the message
// names where the file belongs.
TEST_F(MiniHelpTest, HelpFilesAreFoundWhereverTheyAreShipped) {
  const std::string installed = tmp.Path("installed") + "/";
  const std::string beside = tmp.Path("beside") + "/";
  std::filesystem::create_directories(installed);
  std::filesystem::create_directories(beside);
  state->help_folder.Assign(tmp.Path("base") + "/");
  state->help_fallbacks = {installed, beside};
  EXPECT_EQ(HelpFilePath(*state, kKeyHelpFile), tmp.Path("base") + "/MiniHelp02.txt");
  std::ofstream(beside + "MiniHelp02.txt") << "beside";
  EXPECT_EQ(HelpFilePath(*state, kKeyHelpFile), beside + "MiniHelp02.txt");
  std::ofstream(installed + "MiniHelp02.txt") << "installed";
  EXPECT_EQ(HelpFilePath(*state, kKeyHelpFile), installed + "MiniHelp02.txt");
  std::filesystem::create_directories(tmp.Path("base"));
  std::ofstream(tmp.Path("base") + "/MiniHelp02.txt") << "base";
  EXPECT_EQ(HelpFilePath(*state, kKeyHelpFile), tmp.Path("base") + "/MiniHelp02.txt");

  // Read from where it was found.
  std::filesystem::remove(tmp.Path("base") + "/MiniHelp02.txt");
  EXPECT_EQ(ShowMiniHelp(*state, prompt, kKeyHelpFile, path), MiniHelpResult::kShowTextBrowser);
  EXPECT_EQ(state->browser_text, "installed");
}

TEST_F(MiniHelpTest, MasterHelpUnderTheRawVexosafeValueThenTheShippedCopy) {
  const std::string installed = tmp.Path("installed") + "/";
  std::filesystem::create_directories(installed);
  state->help_fallbacks = {installed};
  state->base_folder.Assign("/elsewhere/");
  const std::string base = tmp.Path("base with space") + "/";
  std::filesystem::create_directories(base);
  state->env_base.Assign(base);

  // No copy anywhere: the user is told, with the path under VEXOSAFE.
  prompt.ExpectCaption(base + "vexosafe_master_help.html");
  EXPECT_EQ(FindMasterHelp(*state, prompt), "");
  ASSERT_EQ(prompt.shown().size(), 1u);
  EXPECT_EQ(prompt.shown()[0].text, "Can't Open Master Help File, Probably Not Exist.");
  prompt.ForgetShown();

  std::ofstream(installed + "vexosafe_master_help.html") << "<p>installed</p>";
  EXPECT_EQ(FindMasterHelp(*state, prompt), installed + "vexosafe_master_help.html");
  std::ofstream(base + "vexosafe_master_help.html") << "<p>base</p>";
  EXPECT_EQ(FindMasterHelp(*state, prompt), base + "vexosafe_master_help.html");
  EXPECT_EQ(ReadHelpPage(base + "vexosafe_master_help.html"), std::optional<std::string>("<p>base</p>"));
  // A VEXOSAFE path too long for the field falls back to the shipped copy.
  state->env_base.Assign("/" + std::string(975, 'd') + "/");
  EXPECT_EQ(FindMasterHelp(*state, prompt), installed + "vexosafe_master_help.html");
  EXPECT_TRUE(prompt.shown().empty());
  EXPECT_EQ(ReadHelpPage(tmp.Path("nothing here")), std::nullopt);
}

}  // namespace
}  // namespace vexo
