/*
 * Tests a queue that hands out dropped paths one at a time through Next, takes one outcome per
 * path through NoteFinished or NoteRefused, and turns the totals into a text summary through
 * TakeSummary, which also ends the run. Start loads the paths, with an optional count of skipped
 * entries, and Abandon stops the hand-out part way. The expected summaries fix the exact order of
 * sections, the CRLF breaks and the absence of a trailing break. The folder expansion that feeds
 * Start and the progress percent and rate text are checked here too.
 */
#include "app/FileQueue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/JobReport.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

// Next gives nullopt both before Start and after the fourth path. active turns true on Start and
// false once TakeSummary has run. kOk counts as Done, a refusal as Refused, and kWrongKey as
// Failed, with its reason.
TEST(FileQueue, EveryFileHasItsTurnAndTheSummaryCountsThem) {
  FileQueue q;
  EXPECT_FALSE(q.active());
  EXPECT_EQ(q.Next(), std::nullopt);
  q.Start({"/a", "/b", "/c", "/d"});
  EXPECT_TRUE(q.active());
  EXPECT_EQ(q.Next(), "/a");
  q.NoteFinished(JobResult::kOk);
  EXPECT_EQ(q.Next(), "/b");
  q.NoteRefused("RESULTING File ALREADY EXISTS");
  EXPECT_EQ(q.Next(), "/c");
  q.NoteFinished(JobResult::kWrongKey, "Wrong Key");
  EXPECT_EQ(q.Next(), "/d");
  q.NoteFinished(JobResult::kOk);
  EXPECT_EQ(q.Next(), std::nullopt);
  // The counts, then the names of the files refused and failed, with why.
  EXPECT_EQ(q.TakeSummary(),
            "Files Done: 2\r\nFiles Refused: 1\r\nFiles Failed: 1\r\n\r\n"
            "Refused:\r\n/b: RESULTING File ALREADY EXISTS\r\n\r\nFailed:\r\n/c: Wrong Key");
  EXPECT_FALSE(q.active());
}

TEST(FileQueue, TheSummaryNamesEachRefusedFileWithItsReason) {
  FileQueue q;
  q.Start({"/home/u/one.txt", "/home/u/two words.txt", "bare.txt"});
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(q.Next().has_value());
    // The third refusal has an empty reason, and the summary lists bare.txt with no ": " after it.
    q.NoteRefused(i == 2 ? "" : "Need More Data From You.");
  }
  EXPECT_EQ(q.TakeSummary(),
            "Files Done: 0\r\nFiles Refused: 3\r\nFiles Failed: 0\r\n\r\nRefused:\r\n"
            "/home/u/one.txt: Need More Data From You.\r\n/home/u/two words.txt: Need More Data From You.\r\n"
            "bare.txt");
}

// /a is stopped and /b and /c are never handed out, so all three land in the Stopped Or Not
// Started count. That line appears only when the count is non-zero, as the second summary shows.
TEST(FileQueue, AStoppedQueueCountsTheRestAsNotStarted) {
  FileQueue q;
  q.Start({"/a", "/b", "/c"});
  ASSERT_EQ(q.Next(), "/a");
  q.Abandon();  // Cancel while /a runs
  q.NoteFinished(JobResult::kStopped);
  EXPECT_EQ(q.Next(), std::nullopt);
  EXPECT_EQ(q.TakeSummary(), "Files Done: 0\r\nFiles Refused: 0\r\nFiles Failed: 0\r\nFiles Stopped Or Not Started: 3");
  // A new drop starts from nothing.
  q.Start({"/e"});
  EXPECT_EQ(q.Next(), "/e");
  q.NoteFinished(JobResult::kOk);
  EXPECT_EQ(q.TakeSummary(), "Files Done: 1\r\nFiles Refused: 0\r\nFiles Failed: 0");
}

TEST(FileQueue, TheSummaryCountsSkippedFilesAndNamesAFewOfTheRefused) {
  FileQueue q;
  std::vector<std::string> paths;
  for (int i = 0; i < 25; ++i) paths.push_back("/f" + std::to_string(i));
  // The second argument to Start is the skipped count. It produces the Files Skipped: 3 line.
  q.Start(paths, 3);
  while (q.Next()) q.NoteRefused();
  const std::string summary = q.TakeSummary();
  // rfind with position 0 only matches at the start, so this checks that the summary begins with
  // the counts and the first two names.
  EXPECT_EQ(summary.rfind("Files Done: 0\r\nFiles Refused: 25\r\nFiles Failed: 0\r\nFiles Skipped: 3\r\n\r\n"
                          "Refused:\r\n/f0\r\n/f1\r\n",
                          0),
            0u)
      << summary;
  // Only /f0 to /f19 are named. The remaining 25 - 20 = 5 refused files are folded into "And 5
  // More".
  EXPECT_NE(summary.find("\r\n/f19\r\nAnd 5 More"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("/f20"), std::string::npos);
}

// The folder holds a.txt, inner/b.txt.vxo and a symlink to a.txt. Encrypt mode keeps only a.txt,
// placed after loose.txt in drop order, and skips the link and the .vxo file. Decrypt mode walks
// into inner, keeps only b.txt.vxo, and skips a.txt and the link.
TEST(FileQueue, ADroppedFolderStandsForItsFilesOfTheModeInForce) {
  test::TempFolder tmp;
  ASSERT_EQ(mkdir(tmp.Path("folder").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(tmp.Path("folder/inner").c_str(), 0700), 0);
  tmp.WriteFile("folder/a.txt", "a");
  tmp.WriteFile("folder/inner/b.txt.vxo", "b");
  const std::string loose = tmp.WriteFile("loose.txt", "c");
  ASSERT_EQ(symlink("a.txt", tmp.Path("folder/link").c_str()), 0);
  std::size_t skipped = 0;
  bool had_folder = false;
  EXPECT_EQ(ExpandDroppedFolders({loose, tmp.Path("folder")}, kEncryptJob, skipped, had_folder),
            (std::vector<std::string>{loose, tmp.Path("folder/a.txt")}));
  EXPECT_TRUE(had_folder);
  EXPECT_EQ(skipped, 2u);  // the link and the encrypted file
  EXPECT_EQ(ExpandDroppedFolders({tmp.Path("folder")}, kDecryptJob, skipped, had_folder),
            std::vector<std::string>{tmp.Path("folder/inner/b.txt.vxo")});
  // skipped and had_folder are overwritten by each call, not added to, as the third call's 0 and
  // false show.
  EXPECT_EQ(skipped, 2u);
  // Files alone are taken as they are, whatever their kind.
  EXPECT_EQ(ExpandDroppedFolders({loose}, kDecryptJob, skipped, had_folder), std::vector<std::string>{loose});
  EXPECT_FALSE(had_folder);
  EXPECT_EQ(skipped, 0u);
}

// Bytes done, bytes total, elapsed seconds, and the expected percent and text.
struct RateCase {
  std::int64_t done, total;
  double seconds;
  int percent;
  const char* text;
};

TEST(JobProgress, PercentSpeedAndTimeLeft) {
  // 10 MB of 100 MB in 1 s gives 10 MB/s, and the 90 MB left take 9 s. 500 KB of 100 MB gives 0
  // percent (0.5 rounded down), and the 99.5 MB left at 0.5 MB/s take about 199 s, shown as About
  // 3 Minutes. 90 of 100 MB leaves 10 MB, about 0.11 s at 90 MB/s, so Less Than A Second. Units
  // are decimal: 500,000 B/s shows as 500 KB/s.
  const RateCase cases[] = {
      {0, 0, 5.0, 0, ""},                 // nothing known yet
      {100, 1000, 0.05, 10, ""},          // too soon to tell a speed
      {90'000'000, 100'000'000, 1.0, 90, "90.0 MB/s   Less Than A Second Left"},
      {50'000'000, 100'000'000, 1.0, 50, "50.0 MB/s   About 1 Second Left"},
      {10'000'000, 100'000'000, 1.0, 10, "10.0 MB/s   About 9 Seconds Left"},
      {1'000'000, 2'000'000, 1.0, 50, "1.0 MB/s   About 1 Second Left"},
      {500'000, 100'000'000, 1.0, 0, "500 KB/s   About 3 Minutes Left"},
      {3'000'000'000, 6'000'000'000, 2.0, 50, "1.50 GB/s   About 2 Seconds Left"},
      {1000, 1000, 2.0, 100, "500 B/s"},  // done: no time left to tell
      {1200, 1000, 2.0, 100, "600 B/s"},
  };
  for (const RateCase& c : cases) {
    // 1200 of 1000 still reports 100, never more.
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
    EXPECT_EQ(ProgressRateText(c.done, c.total, c.seconds), c.text) << c.done << "/" << c.total;
  }
}

}  // namespace
}  // namespace vexo
