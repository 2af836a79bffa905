// A drop as one run: the tally and its summary, the question for all, and a
// whole drop run against a worker that runs each job as it is handed on.
#include "app/DropRun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>

#include "app/JobReport.h"
#include "support/FileFaults.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

TEST(DropTally, TheSummaryCountsAndNamesEachFileWithItsReason) {
  DropTally t;
  t.NoteDone(kEncryptJob);
  t.NoteRefused("/b", "RESULTING File ALREADY EXISTS");
  t.NoteFailed("/c", "Wrong Key");
  t.NoteDone(kDecryptJob);
  EXPECT_EQ(t.Summary(),
            "Files Done: 2\r\nFiles Refused: 1\r\nFiles Failed: 1\r\n\r\n"
            "Refused:\r\n/b: RESULTING File ALREADY EXISTS\r\n\r\nFailed:\r\n/c: Wrong Key");

  // A dropped folder's files go each their own way: the summary says which.
  t.TellKinds(true);
  t.NoteSkipped("/d/link", "a link, never followed");
  t.NoteStopped(2);
  EXPECT_EQ(t.Summary(),
            "Files Done: 2\r\nFiles Refused: 1\r\nFiles Failed: 1\r\nFiles Skipped: 1\r\n"
            "Files Stopped Or Not Started: 2\r\nFiles Encrypted: 1\r\nFiles Decrypted: 1\r\n\r\n"
            "Refused:\r\n/b: RESULTING File ALREADY EXISTS\r\n\r\nFailed:\r\n/c: Wrong Key\r\n\r\n"
            "Skipped:\r\n/d/link: a link, never followed");
}

TEST(DropTally, TheSummaryNamesAFewOfEachList) {
  DropTally t;
  for (int i = 0; i < 25; ++i) t.NoteRefused("/f" + std::to_string(i), "");
  const std::string summary = t.Summary();
  EXPECT_EQ(summary.rfind("Files Done: 0\r\nFiles Refused: 25\r\nFiles Failed: 0\r\n\r\nRefused:\r\n/f0\r\n/f1\r\n", 0),
            0u)
      << summary;
  EXPECT_NE(summary.find("\r\n/f19\r\nAnd 5 More"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("/f20"), std::string::npos);
}

// One output existing: the usual question. Several: it says how many, and
// Yes To All or No To All answers every later one without asking.
TEST(ReplaceForAll, OneAnswerCanStandForEveryExistingOutput) {
  test::ScriptedPrompt prompt;
  ReplaceForAll one(prompt, 1);
  prompt.Expect(BoxResult::kNo);
  EXPECT_EQ(one.Show(PromptId::kReplaceOutput, "q", "c", BoxStyle::kYesNoExclamationDefaultNo), BoxResult::kNo);
  EXPECT_EQ(prompt.shown().back().style, BoxStyle::kYesNoExclamationDefaultNo);
  EXPECT_EQ(prompt.shown().back().text, "q");

  for (const BoxResult all : {BoxResult::kYesToAll, BoxResult::kNoToAll}) {
    ReplaceForAll many(prompt, 3);
    prompt.Expect(BoxResult::kYes);
    EXPECT_EQ(many.Show(PromptId::kReplaceOutput, "q", "c", BoxStyle::kYesNoExclamationDefaultNo), BoxResult::kYes);
    EXPECT_EQ(prompt.shown().back().style, BoxStyle::kYesNoAllExclamationDefaultNo);
    EXPECT_EQ(prompt.shown().back().text.rfind("This Question Concerns 3 Files Of This Batch", 0), 0u);
    prompt.Expect(all);
    const BoxResult answer = all == BoxResult::kYesToAll ? BoxResult::kYes : BoxResult::kNo;
    EXPECT_EQ(many.Show(PromptId::kReplaceOutput, "q", "c", BoxStyle::kYesNoExclamationDefaultNo), answer);
    const std::size_t asked = prompt.shown().size();
    EXPECT_EQ(many.Show(PromptId::kReplaceOutput, "q", "c", BoxStyle::kYesNoExclamationDefaultNo), answer);
    EXPECT_EQ(prompt.shown().size(), asked);
  }
  // Other boxes pass as they are.
  prompt.Expect(BoxResult::kOk);
  ReplaceForAll many(prompt, 3);
  EXPECT_EQ(many.Show(PromptId::kNotice, "n", "c", BoxStyle::kOk), BoxResult::kOk);
  EXPECT_EQ(prompt.shown().back().text, "n");
}

// A worker that runs each job once the run has handed on `ahead` of them,
// as the window's worker runs them behind the feed.
class DropRunTest : public ::testing::Test {
 protected:
  void SetUp() override { state_.key_text.Assign("Key1"); }

  std::string RunAll(const std::vector<std::string>& dropped) {
    std::deque<std::pair<JobCode, JobInput>> queue;
    std::unique_ptr<DropRun> run;
    DropRun::Worker worker{[&](JobCode code, JobInput input) { queue.emplace_back(code, std::move(input)); },
                           [&] { return queue.size(); }};
    run = std::make_unique<DropRun>(state_, prompt_, worker);
    run->Start(dropped);
    files_ = run->files();
    bool fed = false;
    while (!fed || !queue.empty()) {
      fed = run->Feed(4);
      if (queue.empty()) continue;
      auto [code, input] = std::move(queue.front());
      queue.pop_front();
      NullListener quiet;
      run->OnJobReport(RunJob(code, input, quiet, clock_));
    }
    return run->Finish();
  }

  struct NullListener final : JobListener {
    void OnJobProgress(std::int64_t, std::int64_t) override {}
  };

  ProgramState state_;
  test::ScriptedPrompt prompt_;
  SystemClock clock_;
  test::TempFolder tmp_;
  std::size_t files_ = 0;
};

// A folder follows its files whatever the mode: plain files are encrypted,
// .vxo files decrypted; a damaged one is refused, a link named as skipped.
TEST_F(DropRunTest, AFolderFollowsItsFiles) {
  ASSERT_EQ(mkdir(tmp_.Path("album").c_str(), 0700), 0);
  tmp_.WriteFile("album/a.txt", "first");
  tmp_.WriteFile("album/b.txt", "second");
  ASSERT_EQ(RunAll({tmp_.Path("album/b.txt")}).rfind("Files Done: 1\r\n", 0), 0u);
  ASSERT_EQ(unlink(tmp_.Path("album/b.txt").c_str()), 0);
  tmp_.WriteFile("album/old.vxo", "not really encrypted");
  ASSERT_EQ(symlink("a.txt", tmp_.Path("album/link").c_str()), 0);

  const std::string summary = RunAll({tmp_.Path("album")});
  EXPECT_EQ(files_, 3u);
  EXPECT_EQ(summary, "Files Done: 2\r\nFiles Refused: 1\r\nFiles Failed: 0\r\nFiles Skipped: 1\r\n"
                     "Files Encrypted: 1\r\nFiles Decrypted: 1\r\n\r\nRefused:\r\n" +
                         tmp_.Path("album/old.vxo") + ": File Appears Damaged, Not Correct Length.\r\n\r\nSkipped:\r\n" +
                         tmp_.Path("album/link") + ": a link, never followed");
  EXPECT_EQ(test::TempFolder::ReadFile(tmp_.Path("album/b.txt")), "second");
  EXPECT_TRUE(test::TempFolder::Exists(tmp_.Path("album/a.txt.vxo")));
  EXPECT_EQ(test::IncompleteFiles(tmp_.Path("album")), 0);
  EXPECT_TRUE(prompt_.broken().empty());
}

// Without a key the box is shown once and no file is handed on.
TEST_F(DropRunTest, WithoutAKeyNothingIsHandedOn) {
  state_.key_text.Clear();
  std::vector<std::string> dropped;
  for (const char* name : {"a", "b", "c"}) dropped.push_back(tmp_.WriteFile(name, name));
  // An existing output is not asked about before the key is found missing.
  tmp_.WriteFile("a.vxo", "an earlier result");
  prompt_.Expect(BoxResult::kOk);
  const std::string summary = RunAll(dropped);
  EXPECT_EQ(prompt_.shown().size(), 1u);
  EXPECT_EQ(prompt_.shown()[0].id, PromptId::kNoKey);
  EXPECT_EQ(summary.rfind("Files Done: 0\r\nFiles Refused: 1\r\nFiles Failed: 0\r\nFiles Stopped Or Not Started: 2", 0),
            0u)
      << summary;
  EXPECT_EQ(test::TempFolder::ReadFile(tmp_.Path("a.vxo")), "an earlier result");
  EXPECT_FALSE(test::TempFolder::Exists(tmp_.Path("b.vxo")));
}

}  // namespace
}  // namespace vexo
