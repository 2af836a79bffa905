/*
 * Tests the handlers behind the main window's file fields: typing, dropping and browsing for
 * ORIGINAL, choosing RESULTING, the same-folder box, the mode toggle, and opening a decrypted
 * file. Each handler works on a ProgramState started in a temp folder. The handlers reach the
 * window through FileSideView: Original, Resulting and SameFolder give them the window's members,
 * Refresh copies those members into the fake controls, and Transfer copies the controls back.
 * Prompts and file choosers are scripted, so each test checks the exact boxes shown and the
 * folders browsing starts from. DeriveResulting, the rule that turns ORIGINAL into RESULTING, is
 * also tested alone.
 */
#include "app/FileSide.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

#include "container/FileHeader.h"
#include "app/RequestCycle.h"
#include "app/StartUp.h"
#include "support/PromptScript.h"
#include "support/TempFolder.h"
#include "platform/StandIns.h"

namespace vexo {
namespace {

using test::TempFolder;

// The main window as the file side sees it: members, and the controls they
// are refreshed into and transferred from.
struct FakeWindow : FileSideView {
  // The window's own members, which handlers change through the overrides.
  std::string original, resulting;
  int same_folder = 0;
  // What the controls show. Tests type into ctl_original and read results back from the ctl_
  // fields.
  std::string ctl_original, ctl_resulting;
  int ctl_same_folder = 0;
  // Each mode passed to SetModeTexts, in order, so tests can count label changes.
  std::vector<int> mode_texts;

  std::string& Original() override { return original; }
  std::string& Resulting() override { return resulting; }
  int& SameFolder() override { return same_folder; }
  void Refresh() override {
    ctl_original = original;
    ctl_resulting = resulting;
    ctl_same_folder = same_folder;
  }
  void Transfer() override {
    original = ctl_original;
    resulting = ctl_resulting;
    same_folder = ctl_same_folder;
  }
  void SetModeTexts(int mode) override { mode_texts.push_back(mode); }
};


// Answers are queued ahead of time. Each dialog records where it was asked to start, then pops the
// next answer. An empty queue returns nullopt, which acts as a cancel.
struct FakeChooser : FileChooser {
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> open_initials, save_initials;
  std::optional<std::string> Next() {
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<std::string> ChooseOpenFile(std::string_view initial) override {
    open_initials.emplace_back(initial);
    return Next();
  }
  std::optional<std::string> ChooseSaveFile(std::string_view initial) override {
    save_initials.emplace_back(initial);
    return Next();
  }
};

struct FileSideTest : ::testing::Test {
  TempFolder tmp;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
  test::PromptScript prompt{test::PromptScript::kOkBoxesAnswered};
  FakeChooser chooser;
  FakeWindow window;

  void SetUp() override { StartUpCore(*state, ProcessInputs{tmp.path(), tmp.folder(), {"vexosafe"}}); }
  // Mode 0 is decrypt and 1 is encrypt, as the DeriveResulting rows show. The started state is in
  // encrypt mode.
  void Decrypting() { state->mode = 0; }
  // The user edits the ORIGINAL field so that it reads `text`.
  void TypeOriginal(const std::string& text) {
    // Typing is simulated by setting the control and then calling the change handler, which reads
    // it through Transfer.
    window.ctl_original = text;
    OnChangeOriginal(*state, window);
  }
  // Reads a file the handlers saved under the program folder's settings subfolder.
  std::string Setting(const char* name) const { return TempFolder::ReadFile(tmp.folder() + "settings/" + name); }
  std::string Status() const { return state->TakeReportCopy().status_text; }
};

struct DeriveCase {
  int mode;
  const char* path;
  const char* name;
  const char* resulting_path;
  const char* resulting_name;
};

class DeriveResultingTest : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(DeriveResultingTest, FollowsTheMode) {
  const auto& c = GetParam();
  const ResultingNames r = DeriveResulting(c.mode, c.path, c.name);
  EXPECT_EQ(r.path, c.resulting_path);
  EXPECT_EQ(r.name, c.resulting_name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DeriveResultingTest,
    ::testing::Values(DeriveCase{1, "/d/report.pdf", "report.pdf", "/d/report.pdf.vxo", "report.pdf.vxo"},
                      DeriveCase{1, "/d/a.vxo", "a.vxo", "/d/a.vxo.vxo", "a.vxo.vxo"},
                      DeriveCase{1, "", "", ".vxo", ".vxo"},
                      DeriveCase{0, "/d/report.pdf.vxo", "report.pdf.vxo", "/d/report.pdf", "report.pdf"},
                      DeriveCase{0, "/d/report.pdf.VXO", "report.pdf.VXO", "/d/report.pdf", "report.pdf"},
                      DeriveCase{0, "/d/r.vXo", "r.vXo", "/d/r", "r"},
                      DeriveCase{0, "a.vxo", "a.vxo", "a", "a"},
                      DeriveCase{0, ".vxo", ".vxo", ".vxo", ".vxo"},
                      DeriveCase{0, "/d/.vxo", ".vxo", "/d/", ".vxo"},
                      DeriveCase{0, "/d/report.pdf", "report.pdf", "/d/report.pdf", "report.pdf"},
                      DeriveCase{0, "/d/avxo", "avxo", "/d/avxo", "avxo"},
                      DeriveCase{0, "/d/a.vxo ", "a.vxo ", "/d/a.vxo ", "a.vxo "}));

// Typing shows no box; when the user stops editing, a same-file pair is
// refused once.
TEST_F(FileSideTest, TypingInDecryptModeWarnsOnlyWhenEditingEnds) {
  Decrypting();
  const std::string full = "/d/a.vxo";
  // Until the last character, "/d/a.vx..." has no full .vxo ending, so RESULTING equals what was
  // typed. At 8 characters it becomes /d/a. No box appears while typing.
  for (std::size_t n = 1; n <= full.size(); ++n) {
    const std::string typed = full.substr(0, n);
    TypeOriginal(typed);
    EXPECT_EQ(state->original_path, typed);
    EXPECT_EQ(state->resulting_path, n < full.size() ? typed : "/d/a");
    EXPECT_EQ(window.ctl_resulting, state->resulting_path.view());
  }
  EXPECT_TRUE(prompt.shown().empty());
  EXPECT_EQ(state->resulting_name, "a");
  // The pair differs at the end, so finishing the edit reports nothing and returns false.
  EXPECT_FALSE(OnOriginalEditingFinished(*state, prompt));
  EXPECT_TRUE(prompt.shown().empty());

  TypeOriginal("/d/a");
  EXPECT_TRUE(prompt.shown().empty());
  // "/d/a" derives to itself, so finishing the edit shows one same-file box and returns true.
  EXPECT_TRUE(OnOriginalEditingFinished(*state, prompt));
  ASSERT_EQ(prompt.shown().size(), 1u);
  EXPECT_EQ(prompt.shown()[0].caption, "Please Change RESULTING File");
  EXPECT_EQ(prompt.shown()[0].text, "The ORIGINAL File and RESULTING File Are The Same.\r\n"
                                    "You Must Change The RESULTING File Name Or Folder (Location)\r\n"
                                    "ORIGINAL=/d/a\r\nRESULTING=/d/a");
  EXPECT_EQ(prompt.shown()[0].style, BoxStyle::kOk);

  // Never in encrypt mode, where RESULTING always differs.
  prompt.ForgetShown();
  state->mode = kEncryptMode;
  EXPECT_FALSE(OnOriginalEditingFinished(*state, prompt));
  EXPECT_TRUE(prompt.shown().empty());
}

struct DropCase {
  int mode_before;
  const char* name;
  int mode_after;
  const char* resulting;  // relative to the folder
};

// A dropped file sets the mode from its name and derives RESULTING; a
// change of mode forgets the other file the user had.
TEST_F(FileSideTest, ADroppedFileSetsTheModeAndBothFiles) {
  // The mode changes only when the dropped name's .vxo ending disagrees with it. A change adds
  // exactly one SetModeTexts call and clears resulting_path_saved. The status is cleared on every
  // drop.
  const DropCase cases[] = {
      {kEncryptMode, "report.pdf", kEncryptMode, "report.pdf.vxo"},
      {kDecryptMode, "report.pdf", kEncryptMode, "report.pdf.vxo"},
      {kEncryptMode, "report.pdf.VXO", kDecryptMode, "report.pdf"},
      {kDecryptMode, "a b.vxo", kDecryptMode, "a b"},
  };
  for (const DropCase& c : cases) {
    state->mode = c.mode_before;
    state->SetStatus("old");
    state->resulting_path_saved.Assign("/saved");
    window.mode_texts.clear();
    const std::string path = tmp.WriteFile(c.name, "x");
    ASSERT_TRUE(OnDropFile(*state, prompt, window, path)) << c.name;
    EXPECT_EQ(state->mode, c.mode_after) << c.name;
    EXPECT_EQ(window.mode_texts.size(), c.mode_before == c.mode_after ? 0u : 1u) << c.name;
    EXPECT_EQ(state->resulting_path_saved, c.mode_before == c.mode_after ? "/saved" : "") << c.name;
    EXPECT_EQ(window.ctl_original, path);
    EXPECT_EQ(state->original_path, path);
    EXPECT_EQ(state->original_name, c.name);
    EXPECT_EQ(state->resulting_path, tmp.Path(c.resulting));
    EXPECT_EQ(window.ctl_resulting, tmp.Path(c.resulting));
    EXPECT_EQ(Status(), "");
  }
  EXPECT_TRUE(prompt.shown().empty());

  // A .vxo file's header names its key; a path too long for the field
  // changes nothing.
  HeaderFields fields;
  fields.version = "1.1.0.1";
  fields.nickname = "work.key";
  fields.name = "memo.txt";
  const std::string vxo = tmp.WriteFile("memo.txt.vxo", BuildFileHeader(fields, 1000) + std::string(32, 'x'));
  ASSERT_TRUE(OnDropFile(*state, prompt, window, vxo));
  EXPECT_EQ(state->nickname_read, "work.key");
  // A path of 1001 characters is refused and leaves ORIGINAL as it was. An empty path is refused
  // too.
  EXPECT_FALSE(OnDropFile(*state, prompt, window, "/" + std::string(1000, 'l')));
  EXPECT_EQ(state->original_path, vxo);
  EXPECT_FALSE(OnDropFile(*state, prompt, window, ""));
}

TEST_F(FileSideTest, TypingInEncryptModeAppendsVxo) {
  TypeOriginal("/docs/report.pdf");
  EXPECT_EQ(state->original_name, "report.pdf");
  EXPECT_EQ(state->resulting_path, "/docs/report.pdf.vxo");
  EXPECT_EQ(state->resulting_name, "report.pdf.vxo");
  EXPECT_EQ(window.ctl_resulting, "/docs/report.pdf.vxo");
  // Emptying the field leaves a RESULTING of ".vxo" alone, as the rule says.
  TypeOriginal("");
  EXPECT_EQ(state->resulting_path, ".vxo");
  EXPECT_TRUE(prompt.shown().empty()) << "no same-file test in encrypt mode";
}

TEST_F(FileSideTest, TypedPathsLongerThanTheFieldAreRefused) {
  TypeOriginal("/keep.txt");
  // 1001 characters are over the field's limit. The control is refreshed back to /keep.txt.
  TypeOriginal("/" + std::string(1000, 'x'));
  EXPECT_EQ(state->original_path, "/keep.txt");
  EXPECT_EQ(window.ctl_original, "/keep.txt") << "the field shows the path in force again";
  EXPECT_EQ(state->resulting_path, "/keep.txt.vxo");

  // 1000 characters fit; a RESULTING that would not fit is not named at all.
  const std::string longest = "/" + std::string(999, 'y');
  // 1000 characters are accepted, but RESULTING would be 1004 with ".vxo". It is left empty
  // instead.
  TypeOriginal(longest);
  EXPECT_EQ(state->original_path, longest);
  EXPECT_EQ(state->resulting_path, "");
  EXPECT_EQ(window.ctl_resulting, "");

  window.ctl_resulting = "/" + std::string(1000, 'r');
  // A 1001-character RESULTING is refused and cleared from the control.
  OnChangeResulting(*state, window);
  EXPECT_EQ(state->resulting_path, "");
  EXPECT_EQ(window.ctl_resulting, "");
  window.ctl_resulting = "/elsewhere/out.vxo";
  OnChangeResulting(*state, window);
  EXPECT_EQ(state->resulting_path, "/elsewhere/out.vxo");
  EXPECT_EQ(state->resulting_name, "") << "typing RESULTING leaves its name alone";
}

TEST_F(FileSideTest, BrowseForFileInEncryptMode) {
  std::filesystem::create_directory(tmp.Path("docs"));
  const std::string file = tmp.WriteFile("docs/report.pdf", "pdf");
  state->SetStatus("old status");
  chooser.answers.push_back(file);
  OnBrowseForFile(*state, prompt, chooser, window);
  ASSERT_EQ(chooser.open_initials.size(), 1u);
  // The first Browse starts in the home folder, not the program's own.
  EXPECT_EQ(chooser.open_initials[0], test::FirstBrowseStart());
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(window.ctl_original, file);
  EXPECT_EQ(state->original_path, file);
  EXPECT_EQ(state->original_name, "report.pdf");
  EXPECT_EQ(state->resulting_path, file + ".vxo");
  EXPECT_EQ(state->resulting_name, "report.pdf.vxo");
  EXPECT_EQ(window.ctl_resulting, file + ".vxo");
  EXPECT_EQ(Setting("browse_directory.txt"), tmp.folder() + "docs/*.*");
  EXPECT_TRUE(prompt.shown().empty());

  // The next browse starts where the last one ended; a cancel changes nothing.
  OnBrowseForFile(*state, prompt, chooser, window);
  EXPECT_EQ(chooser.open_initials[1], tmp.folder() + "docs/*.*");
  EXPECT_EQ(state->original_path, file);
}

TEST_F(FileSideTest, BrowseForFileInDecryptModeReadsTheNickname) {
  Decrypting();
  HeaderFields fields;
  fields.version = "1.1.0.1";
  fields.nickname = "work.key";
  fields.name = "report.pdf";
  const std::string file = tmp.WriteFile("report.pdf.VXO", BuildFileHeader(fields, 1000) + std::string(32, 'x'));
  chooser.answers.push_back(file);
  OnBrowseForFile(*state, prompt, chooser, window);
  // Decrypt mode reads the nickname from the chosen file's header and strips ".VXO" to get
  // RESULTING.
  EXPECT_EQ(state->nickname_read, "work.key");
  EXPECT_EQ(state->resulting_path, tmp.Path("report.pdf"));
  EXPECT_EQ(state->resulting_name, "report.pdf");
  EXPECT_TRUE(prompt.shown().empty());

  // Not a .vxo file: RESULTING is ORIGINAL, and the user is told.
  const std::string plain = tmp.WriteFile("notes.txt", "plain");
  chooser.answers.push_back(plain);
  OnBrowseForFile(*state, prompt, chooser, window);
  // A plain file clears nickname_read. RESULTING equals ORIGINAL, so the same-file box is shown.
  EXPECT_EQ(state->nickname_read, "");
  EXPECT_EQ(state->resulting_path, plain);
  ASSERT_EQ(prompt.shown().size(), 1u);
  EXPECT_EQ(prompt.shown()[0].caption, "Please Change RESULTING File");
}

struct SizeCase {
  long long length;
  int mode;
  const char* caption;  // nullptr: accepted
};

class SizeLimitTest : public FileSideTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeLimitTest, BrowseForFileChecksTheLength) {
  const auto& c = GetParam();
  state->mode = c.mode;
  std::filesystem::create_directory(tmp.Path("big"));
  // The file is built at the length under test, which lets lengths beyond 32 bits be tried.
  const std::string file = tmp.MakeSparseFile("big/big.vxo", c.length);
  state->resulting_path.Assign("/untouched");
  chooser.answers.push_back(file);
  OnBrowseForFile(*state, prompt, chooser, window);
  EXPECT_EQ(state->original_path, file) << "a refused file stays named";
  if (!c.caption) {
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_NE(state->resulting_path, "/untouched");
    EXPECT_EQ(Setting("browse_directory.txt"), tmp.folder() + "big/*.*");
    return;
  }
  EXPECT_EQ(Setting("browse_directory.txt"), test::FirstBrowseStart()) << "a refused file's folder is not kept";
  ASSERT_EQ(prompt.shown().size(), 1u);
  EXPECT_EQ(prompt.shown()[0].caption, c.caption);
  EXPECT_EQ(prompt.shown()[0].style, BoxStyle::kOkExclamation);
  if (std::string_view(c.caption) == kTooBigToEncryptCaption)
    EXPECT_EQ(prompt.shown()[0].text, "Max Allowed File Size Is 2000000500 Bytes");
  else
    EXPECT_EQ(prompt.shown()[0].text, file);
  EXPECT_EQ(state->resulting_path, "/untouched");
}

// Encrypt accepts up to 2,000,000,500 bytes and decrypt up to 2,000,000,501. At 2,000,000,502 and
// above both modes refuse with the same caption. One of the two refusal captions shows the maximum
// size as its text, and the other shows the file's path.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SizeLimitTest,
    ::testing::Values(SizeCase{2000000500, 1, nullptr}, SizeCase{2000000501, 0, nullptr},
                      SizeCase{2000000501, 1, "File You Designated Is Too Big."},
                      SizeCase{2000000502, 0, "Designated File Is Too Big For This Program"},
                      SizeCase{2000000502, 1, "Designated File Is Too Big For This Program"},
                      SizeCase{5000000000LL, 1, "Designated File Is Too Big For This Program"}));

TEST_F(FileSideTest, BrowseForFolderNeedsAnOriginalFirst) {
  window.same_folder = window.ctl_same_folder = 1;
  // With no ORIGINAL, no dialog opens, the same-folder box is unticked, and the error is shown
  // instead.
  OnBrowseForFolder(*state, prompt, chooser, window);
  EXPECT_TRUE(chooser.save_initials.empty()) << "no file dialog";
  EXPECT_EQ(window.ctl_same_folder, 0);
  ASSERT_EQ(prompt.shown().size(), 1u);
  EXPECT_EQ(prompt.shown()[0].caption, "Error");
  EXPECT_EQ(prompt.shown()[0].text,
            "You Must Enter Or Browse-For The 'ORIGINAL' File Before\r\nEntering Or Browsing-For The 'RESULTING' "
            "File.\r\n\r\n'ORIGINAL' File Is The Top Edit Box.\r\n\r\n'RESULTING' File Is The Bottom Edit Box.");
}

TEST_F(FileSideTest, BrowseForFolderPicksTheResultingFile) {
  TypeOriginal("/docs/report.pdf");
  window.same_folder = window.ctl_same_folder = 1;
  chooser.answers.push_back("/out/put/report.enc");
  OnBrowseForFolder(*state, prompt, chooser, window);
  // The save dialog starts at the derived RESULTING path.
  EXPECT_EQ(chooser.save_initials, std::vector<std::string>{"/docs/report.pdf.vxo"});
  EXPECT_EQ(state->resulting_path, "/out/put/report.enc");
  EXPECT_EQ(window.ctl_resulting, "/out/put/report.enc");
  EXPECT_EQ(state->resulting_name, "report.pdf.vxo") << "the name stays as derived";
  EXPECT_EQ(window.ctl_same_folder, 0);
  // The chosen file's folder is saved to a second settings file, with "*.*" appended.
  EXPECT_EQ(Setting("browse_directory2.txt"), "/out/put/*.*");
  EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(FileSideTest, SameFolderBoxTickedAndCleared) {
  TypeOriginal("/docs/report.pdf");
  tmp.WriteFile("settings/browse_directory2.txt", "/out/*.*");
  window.ctl_same_folder = 1;
  OnSameFolder(*state, prompt, window);
  EXPECT_EQ(state->resulting_path, "/out/report.pdf.vxo");
  EXPECT_EQ(window.ctl_resulting, "/out/report.pdf.vxo");
  EXPECT_EQ(state->resulting_path_saved, "/docs/report.pdf.vxo");
  window.ctl_same_folder = 0;
  OnSameFolder(*state, prompt, window);
  EXPECT_EQ(state->resulting_path, "/docs/report.pdf.vxo");
  EXPECT_EQ(window.ctl_resulting, "/docs/report.pdf.vxo");

  // A browse file shorter than "*.*" gives no folder at all.
  tmp.WriteFile("settings/browse_directory2.txt", "*");
  window.ctl_same_folder = 1;
  OnSameFolder(*state, prompt, window);
  EXPECT_EQ(state->resulting_path, "report.pdf.vxo");
  EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(FileSideTest, SameFolderBoxBeforeAnyFileIsRefused) {
  window.ctl_same_folder = 1;
  OnSameFolder(*state, prompt, window);
  ASSERT_EQ(prompt.shown().size(), 1u);
  EXPECT_EQ(prompt.shown()[0].text, "Select Your 'ORIGINAL' File Before Checking This Box");
  EXPECT_EQ(prompt.shown()[0].caption, "User Sequence Error");
  EXPECT_EQ(prompt.shown()[0].style, BoxStyle::kOk);
  EXPECT_EQ(window.same_folder, 0);
  EXPECT_EQ(window.ctl_same_folder, 0) << "the box is cleared again";
  // The box is refused before any ORIGINAL exists, and RESULTING stays empty.
  EXPECT_EQ(state->resulting_path, "");
}

TEST_F(FileSideTest, ModeToggleForgetsBothFiles) {
  TypeOriginal("/docs/report.pdf");
  state->resulting_path_saved.Assign("/saved");
  state->nickname_read.Assign("work.key");
  state->SetStatus("Encryption Completed.");
  window.same_folder = window.ctl_same_folder = 1;
  // The toggle clears both files, their names, the saved RESULTING and the status. It keeps
  // nickname_read and the same-folder tick.
  OnModeToggle(*state, window);
  EXPECT_EQ(state->mode, 0);
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(window.ctl_original, "");
  EXPECT_EQ(window.ctl_resulting, "");
  for (auto* f : {&state->original_path, &state->original_name, &state->resulting_path, &state->resulting_name,
                  &state->resulting_path_saved})
    EXPECT_TRUE(f->empty());
  EXPECT_EQ(state->nickname_read, "work.key");
  EXPECT_EQ(window.ctl_same_folder, 1);
  OnModeToggle(*state, window);
  EXPECT_EQ(state->mode, 1);
  // Two toggles record mode 0 and then mode 1.
  EXPECT_EQ(window.mode_texts, (std::vector<int>{0, 1}));
}

struct RunDecryptedFileTest : FileSideTest {
  // PATH is saved so the test can replace it. PATH then points only at bin, where xdg-open is a
  // recorder that writes its arguments into record.
  test::SavedEnvironment env{{"PATH"}};
  std::string record = tmp.Path("opened.txt");
  void SetUp() override {
    FileSideTest::SetUp();
    std::filesystem::create_directory(tmp.Path("bin"));
    test::WriteRecorder(tmp, "bin/xdg-open", record);
    setenv("PATH", tmp.Path("bin").c_str(), 1);
  }
};

TEST_F(RunDecryptedFileTest, RefusedInEncryptModeAndForVxoFiles) {
  state->resulting_path.Assign("/docs/report.pdf");
  // The first attempt is in encrypt mode. The second is in decrypt mode with a ".VXO" RESULTING,
  // matched in any case.
  OnRunDecryptedFile(*state, prompt);
  Decrypting();
  state->resulting_path.Assign("/docs/report.pdf.VXO");
  OnRunDecryptedFile(*state, prompt);
  ASSERT_EQ(prompt.shown().size(), 2u);
  EXPECT_EQ(prompt.shown()[0].text, "The 'Run Decrypted File' Feature Is Only Available In The 'Decryption' Mode");
  EXPECT_EQ(prompt.shown()[1].text, "The 'Run Decrypted File' Feature Is Not Available For Encrypted Files");
  for (const auto& box : prompt.shown()) {
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.style, BoxStyle::kOkExclamation);
  }
  // An empty RESULTING opens nothing and says nothing.
  state->resulting_path.Clear();
  OnRunDecryptedFile(*state, prompt);
  EXPECT_EQ(prompt.shown().size(), 2u);
  // No box is added and no line is recorded within the wait.
  EXPECT_FALSE(test::WaitForLines(record, 300));
}

TEST_F(RunDecryptedFileTest, OpensThePathAsOneArgument) {
  Decrypting();
  // Spaces, quotes and a semicolon must reach the opener unchanged, as one single argument.
  const std::string path = tmp.folder() + "My Files/it's \"done\"; rm -f x.pdf";
  state->resulting_path.Assign(path);
  OnRunDecryptedFile(*state, prompt);
  const auto lines = test::WaitForLines(record);
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, std::vector<std::string>{path});
  EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(RunDecryptedFileTest, AnOpenerThatCannotStartIsTold) {
  Decrypting();
  state->resulting_path.Assign("/docs/report.pdf");
  // PATH now names a folder that does not exist, so the opener cannot start.
  setenv("PATH", tmp.Path("nothing-here").c_str(), 1);
  OnRunDecryptedFile(*state, prompt);
  std::unique_ptr<WatchedProgram> watch;
  // With a watch pointer passed, a failed start leaves it null. Both calls show the same box.
  OnRunDecryptedFile(*state, prompt, &watch);
  EXPECT_EQ(watch, nullptr);
  ASSERT_EQ(prompt.shown().size(), 2u);
  for (const auto& box : prompt.shown()) {
    EXPECT_EQ(box.caption, kOpenerFailedCaption);
    EXPECT_EQ(box.text, "/docs/report.pdf\r\n\r\nxdg-open Could Not Be Started.");
    EXPECT_EQ(box.style, BoxStyle::kOkExclamation);
  }
}

}  // namespace
}  // namespace vexo
