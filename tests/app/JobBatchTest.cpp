/*
 * Tests for JobBatch, which runs encrypt jobs one after another and hands each JobReport to a
 * callback. A batched result is checked against RunJob on the same input alone. Reports are
 * checked to come in submission order, and only once their files are placed. A stop set during a
 * job is checked to leave neither results nor temporaries. FixedTime pins the clock and
 * SmallChunks fixes the I/O settings, so batched and lone runs can be compared byte for byte.
 * Silent ignores progress, and StopIn raises the stop flag from a job's progress.
 */
#include "app/JobBatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/FileFaults.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

using test::IncompleteFiles;
using test::TempFolder;

class FixedTime final : public Clock {
 public:
  LocalTime Now() const override { return LocalTime{2024, 2, 29, 23, 59, 58}; }
};

class Silent final : public JobListener {
 public:
  void OnJobProgress(std::int64_t, std::int64_t) override {}
};

// Stops the run once the job of `path` has reported progress.
class StopIn final : public JobListener {
 public:
  // Only a reference to the flag is kept, so the flag must outlive this listener.
  explicit StopIn(std::atomic<bool>& stop) : stop_(stop) {}
  void OnJobProgress(std::int64_t, std::int64_t) override {
    if (armed) stop_.store(true);
  }
  bool armed = false;

 private:
  std::atomic<bool>& stop_;
};

JobIo SmallChunks() { return JobIo{4096, ActiveCipherEngine(), std::chrono::milliseconds{0}}; }

// The result path is the original path plus ".vxo". The stored name is the part after the last
// '/'.
JobInput EncryptInput(const std::string& path, std::size_t length) {
  JobInput in;
  in.original_path = path;
  in.resulting_path = path + ".vxo";
  in.key_text = ExtendKeyText("Batch1");
  in.original_name = path.substr(path.rfind('/') + 1);
  in.original_length = static_cast<std::int32_t>(length);
  return in;
}

std::string Bytes(std::size_t n, char seed) {
  std::string s(n, '\0');
  // Each byte depends on its index and the seed, wrapping in char, so every file's contents
  // differ.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
  return s;
}

TEST(JobBatch, AFileFailingInTheMiddleLeavesTheOthersDoneAndTheirBytesAsAlone) {
  TempFolder tmp;
  const FixedTime clock;
  Silent silent;
  const std::size_t sizes[] = {0, 5, 100000, 64, 200000, 33};
  std::vector<JobInput> inputs;
  for (std::size_t i = 0; i < std::size(sizes); ++i)
    inputs.push_back(EncryptInput(tmp.WriteFile("f" + std::to_string(i), Bytes(sizes[i], char('a' + i))), sizes[i]));
  inputs[3].original_length = 65;  // refused by the job: the file "changed"
  // File 4 is too large for what the disk takes now.
  std::vector<JobReport> reports;
  {
    // Under this size limit the 100000-byte file still fits, but the 200000-byte file 4 fails with
    // kWriteOther.
    const test::FileSizeLimit full_disk(150000);
    ASSERT_TRUE(full_disk.ok());
    JobBatch batch(nullptr, SmallChunks(), [&](const JobReport& r) { reports.push_back(r); });
    for (const JobInput& in : inputs) batch.Run(kEncryptJob, in, silent, clock);
    // The batch ends inside the block, so all reports are in before the checks below.
    batch.Finish();
  }
  ASSERT_EQ(reports.size(), inputs.size());
  const std::vector<JobFailure> expected = {JobFailure::kNone, JobFailure::kNone,
                                            JobFailure::kNone, JobFailure::kOriginalChanged,
                                            JobFailure::kWriteOther, JobFailure::kNone};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(reports[i].original_path, inputs[i].original_path);
    EXPECT_EQ(reports[i].failure, expected[i]) << i;
    if (expected[i] != JobFailure::kNone) {
      // A failed job leaves no result file.
      EXPECT_FALSE(TempFolder::Exists(inputs[i].resulting_path)) << i;
      continue;
    }
    // The same file a job alone writes.
    const std::string batched = TempFolder::ReadFile(inputs[i].resulting_path);
    // The batched output is removed and the job is rerun alone with the same clock and settings;
    // the two must match.
    ASSERT_EQ(std::remove(inputs[i].resulting_path.c_str()), 0);
    RunJob(kEncryptJob, inputs[i], silent, clock, nullptr, SmallChunks());
    EXPECT_EQ(TempFolder::ReadFile(inputs[i].resulting_path), batched) << i;
  }
  EXPECT_EQ(reports[4].job_message_caption, "Problem Writing RESULTING File");
  EXPECT_EQ(IncompleteFiles(tmp.path()), 0);
}

TEST(JobBatch, ReportsComeInOrderOnceTheFilesArePlaced) {
  TempFolder tmp;
  const FixedTime clock;
  Silent silent;
  BatchCommit::Limits limits;
  // With limits.files at 2, a completed file waits until a second one joins it, and then both are
  // placed.
  limits.files = 2;
  std::vector<std::string> told;
  JobBatch batch(nullptr, SmallChunks(), [&](const JobReport& r) { told.push_back(r.original_path); }, limits);
  JobInput missing = EncryptInput(tmp.Path("missing"), 3);
  const JobInput a = EncryptInput(tmp.WriteFile("a", "aaa"), 3);
  const JobInput b = EncryptInput(tmp.WriteFile("b", "bbb"), 3);
  batch.Run(kEncryptJob, a, silent, clock);
  EXPECT_TRUE(told.empty());  // a waits to be placed
  EXPECT_FALSE(TempFolder::Exists(a.resulting_path));
  batch.Run(kEncryptJob, missing, silent, clock);
  EXPECT_TRUE(told.empty());  // its failure waits behind a
  batch.Run(kEncryptJob, b, silent, clock);  // the batch is full: a and b are placed
  // The missing file's failure is reported between a and b, in submission order, not when it
  // happened.
  EXPECT_EQ(told, (std::vector<std::string>{a.original_path, missing.original_path, b.original_path}));
  EXPECT_TRUE(TempFolder::Exists(a.resulting_path));
  batch.Finish();
  EXPECT_EQ(told.size(), 3u);
}

TEST(JobBatch, AStopWhileWritingLeavesNoOutputAndNoTemporary) {
  TempFolder tmp;
  const FixedTime clock;
  std::atomic<bool> stop{false};
  StopIn stopper(stop);
  std::vector<JobReport> reports;
  {
    JobBatch batch(&stop, SmallChunks(), [&](const JobReport& r) { reports.push_back(r); });
    batch.Run(kEncryptJob, EncryptInput(tmp.WriteFile("a", Bytes(5000, 'a')), 5000), stopper, clock);
    batch.Run(kEncryptJob, EncryptInput(tmp.WriteFile("b", Bytes(5000, 'b')), 5000), stopper, clock);
    stopper.armed = true;
    batch.Run(kEncryptJob, EncryptInput(tmp.WriteFile("c", Bytes(50000, 'c')), 50000), stopper, clock);
    // c is stopped during its progress report.
    EXPECT_EQ(IncompleteFiles(tmp.path()), 2);  // a and b, written whole, wait
    batch.Finish();
  }
  ASSERT_EQ(reports.size(), 3u);
  for (const JobReport& r : reports) {
    // Finish reports all three as stopped, even a and b that were written whole. No result file or
    // temporary remains.
    EXPECT_EQ(r.failure, JobFailure::kStopped) << r.original_path;
    EXPECT_FALSE(TempFolder::Exists(r.resulting_path));
  }
  EXPECT_EQ(IncompleteFiles(tmp.path()), 0);
}

}  // namespace
}  // namespace vexo
