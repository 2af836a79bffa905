// The hand-off between the request cycle on the UI thread and the worker.
// This suite is also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "container/FileHeader.h"
#include "app/WorkerThread.h"
#include "container/FileJob.h"
#include "app/RequestCycle.h"
#include "support/TempFolder.h"
#include "JobTestSupport.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompt.h"

namespace vexo {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;

using test::RecordingView;

std::string Content(std::size_t n, int seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + static_cast<std::size_t>(seed)) % 256);
  return s;
}

class WorkerThreadTest : public ::testing::Test {
 protected:
  // Names the files and the key as the main dialog and Key dialog would.
  void Choose(std::int32_t mode, const std::string& original, const std::string& resulting, std::string_view key) {
    state_.mode = mode;
    state_.original_path.Assign(original);
    state_.original_name.Assign(original.substr(original.rfind('/') + 1));
    state_.resulting_path.Assign(resulting);
    state_.key_text.Assign(key);
  }

  // The button and the next tick; returns the index of the first report
  // that belongs to the job it raises.
  std::size_t Press(WorkerThread* worker) {
    const std::size_t from = listener_.reports().size();
    OnEncryptDecryptNow(state_);
    OnRequestTick(state_, prompt_, view_);
    if (worker != nullptr) worker->Wake();
    return from;
  }

  // Waits for the job's outcome while the UI goes on with idle ticks, then
  // handles the report as the dialog would.
  std::string AwaitOutcome(std::size_t from, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string outcome;
    while (outcome.empty() && std::chrono::steady_clock::now() < deadline) {
      outcome = listener_.WaitForOutcome(from, 5ms);
      OnRequestTick(state_, prompt_, view_);
    }
    OnJobDone(state_, prompt_, view_);
    return outcome;
  }

  // Waits until no job is raised or running (at most 20 s).
  void WaitUntilIdle() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((state_.job_code.load() != 0 || state_.job_running.load()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
  }

  TempFolder dir_;
  ProgramState state_;
  test::RecordingListener listener_{state_};
  test::FakeClock clock_;
  test::ScriptedPrompt prompt_;
  RecordingView view_;
};

TEST_F(WorkerThreadTest, ManyJobsThroughTheHandOff) {
  WorkerThread worker(state_, listener_, clock_, 2ms);
  const std::size_t sizes[] = {0, 1, 31, 32, 33, 100, 10001, 25000};
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = sizes[round % 8];
    const std::string content = Content(n, round);
    const std::string original = dir_.WriteFile("file" + std::to_string(round), content);
    const std::string key = "key" + std::to_string(round * 7919);

    Choose(1, original, original + ".vxo", key);
    std::size_t from = Press(&worker);
    EXPECT_EQ(AwaitOutcome(from), "Encryption Completed.  Bytes Processed = " + std::to_string(n));

    Choose(0, original + ".vxo", original + ".out", key);
    from = Press(&worker);
    const std::size_t payload = (n + 31) / 32 * 32;
    EXPECT_EQ(AwaitOutcome(from), "Decryption Completed.   Bytes Processed = " + std::to_string(payload));
    EXPECT_EQ(TempFolder::ReadFile(original + ".out"), content);
  }
  EXPECT_EQ(state_.job_code.load(), 0);
  EXPECT_FALSE(state_.job_running.load());
  EXPECT_TRUE(prompt_.shown().empty());
}

// Every name in the test's folder.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Takes the batch's reports until it says it has ended (at most 20 s).
WorkerThread::BatchReports AwaitBatchEnd(WorkerThread& worker) {
  WorkerThread::BatchReports all;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!all.ended && std::chrono::steady_clock::now() < deadline) {
    WorkerThread::BatchReports taken = worker.TakeBatchReports();
    for (JobReport& r : taken.reports) all.reports.push_back(std::move(r));
    all.ended = taken.ended;
    std::this_thread::sleep_for(1ms);
  }
  return all;
}

// Files dropped together: each job ends as alone, its output waits without
// a name until the batch places them all, and the reports come in the order
// the jobs ran, the failed one among them, then the end.
TEST_F(WorkerThreadTest, ABatchPlacesItsOutputsTogetherAndReportsThemInOrder) {
  WorkerThread worker(state_, listener_, clock_, 2ms);
  worker.BeginBatch();
  std::vector<std::string> originals;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    originals.push_back(dir_.WriteFile("b" + std::to_string(i), Content(static_cast<std::size_t>(1000 * i), i)));
    // The third names a RESULTING in a folder that is not there: it fails
    // and the others go on.
    const std::string resulting = i == 2 ? dir_.folder() + "missing/b2.vxo" : originals.back() + ".vxo";
    Choose(1, originals.back(), resulting, "Sesame42");
    Press(&worker);
    WaitUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(resulting));
  }
  worker.EndBatch();
  const WorkerThread::BatchReports all = AwaitBatchEnd(worker);
  ASSERT_TRUE(all.ended);
  ASSERT_EQ(all.reports.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all.reports[i].original_path, originals[i]);
    EXPECT_EQ(all.reports[i].last_result, i == 2 ? JobResult::kHeaderWriteFailed : JobResult::kOk);
  }
  EXPECT_EQ(NamesIn(dir_.folder()), (std::set<std::string>{"b0", "b0.vxo", "b1", "b1.vxo", "b2", "b3", "b3.vxo"}));
  // Each output is the file a single job writes.
  Choose(0, originals[3] + ".vxo", originals[3] + ".out", "Sesame42");
  const std::size_t from = Press(&worker);
  EXPECT_EQ(AwaitOutcome(from), "Decryption Completed.   Bytes Processed = 3008");
  EXPECT_EQ(TempFolder::ReadFile(originals[3] + ".out"), Content(3000, 3));
}

// The window closing mid-batch: what the batch holds was never named, and
// is removed; no temporary is left.
TEST_F(WorkerThreadTest, StoppingDuringABatchLeavesNoTemporary) {
  auto worker = std::make_unique<WorkerThread>(state_, listener_, clock_, 2ms);
  worker->BeginBatch();
  const std::string original = dir_.WriteFile("held", Content(5000, 1));
  Choose(1, original, original + ".vxo", "Sesame42");
  Press(worker.get());
  WaitUntilIdle();
  worker.reset();
  EXPECT_EQ(NamesIn(dir_.folder()), (std::set<std::string>{"held"}));
}

TEST_F(WorkerThreadTest, FailedJobShowsItsMessageBoxThroughOnJobDone) {
  WorkerThread worker(state_, listener_, clock_, 2ms);
  const std::string content = Content(20, 1);
  const std::string original = dir_.WriteFile("a.txt", content);
  Choose(1, original, original + ".vxo", "right");
  EXPECT_EQ(AwaitOutcome(Press(&worker)), "Encryption Completed.  Bytes Processed = 20");

  Choose(0, original + ".vxo", dir_.Path("a.out"), "wrong");
  prompt_.ExpectCaption("Wrong Key");
  EXPECT_EQ(AwaitOutcome(Press(&worker)), "Decryption Routine NOT Completed");
  ASSERT_EQ(prompt_.shown().size(), 1u);
  EXPECT_EQ(prompt_.shown()[0].text, "The Key In Force Does Not Fit This File: " + original + ".vxo");
  EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kOkExclamation);
  EXPECT_EQ(view_.shown.back(), "Decryption Routine NOT Completed");
  EXPECT_FALSE(TempFolder::Exists(dir_.Path("a.out")));
}

// Holds the worker inside its first report until the test opens the gate.
class GateListener final : public JobReportListener {
 public:
  void OnJobReport() override {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  bool WaitEntered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [this] { return entered_; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

TEST_F(WorkerThreadTest, RequestWhileAJobRunsIsRefusedAndLeavesItsFileAlone) {
  GateListener gate;
  const std::string original = dir_.WriteFile("big.bin", Content(30000, 3));
  const std::string resulting = original + ".vxo";
  {
    WorkerThread worker(state_, gate, clock_, 2ms);
    Choose(1, original, resulting, "key");
    Press(&worker);
    ASSERT_TRUE(gate.WaitEntered());  // the job is at its first progress report
    ASSERT_TRUE(state_.job_running.load());

    prompt_.ExpectCaption("Busy").ExpectCaption("Busy");
    Press(&worker);  // again encrypt, onto the file being written
    EXPECT_EQ(state_.TakeReportCopy().status_text, "Encryption Routine NOT Completed");
    Choose(0, resulting, original + ".out", "key");
    Press(&worker);
    EXPECT_EQ(state_.TakeReportCopy().status_text, "Decryption Routine NOT Completed");
    ASSERT_EQ(prompt_.shown().size(), 2u);
    EXPECT_EQ(prompt_.shown()[0].text, "A File Is Still Being Processed. Please Wait Until It Has Finished.");
    EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kOkExclamation);
    // Written under a temporary name until whole.
    EXPECT_FALSE(TempFolder::Exists(resulting));
    EXPECT_EQ(test::IncompleteFiles(dir_.path()), 1);
    EXPECT_EQ(state_.job_code.load(), 0);

    gate.Open();
    WaitUntilIdle();
  }
  EXPECT_EQ(state_.TakeReportCopy().status_text, "Encryption Completed.  Bytes Processed = 30000");
  const std::string file = TempFolder::ReadFile(resulting);
  EXPECT_EQ(file.size(), static_cast<std::size_t>(ParseHeaderLength(test::AsBytes(file).first(25))) + 938 * 32);
}

TEST_F(WorkerThreadTest, DefaultPollTakesAJobWithinHalfASecond) {
  WorkerThread worker(state_, listener_, clock_);
  const std::string original = dir_.WriteFile("p.txt", "poll");
  Choose(1, original, original + ".vxo", "key");
  std::this_thread::sleep_for(50ms);  // the worker is waiting by now
  const auto start = std::chrono::steady_clock::now();
  const std::size_t from = Press(nullptr);  // no Wake: only the poll finds it
  EXPECT_EQ(AwaitOutcome(from, 5s), "Encryption Completed.  Bytes Processed = 4");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

TEST_F(WorkerThreadTest, StopIsPromptWhenIdle) {
  auto worker = std::make_unique<WorkerThread>(state_, listener_, clock_);
  std::this_thread::sleep_for(20ms);
  const auto start = std::chrono::steady_clock::now();
  worker.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);  // the poll is 500 ms
}

TEST_F(WorkerThreadTest, StopEndsARunningJobAtTheNextChunkWithoutOutput) {
  const std::string original = dir_.MakeSparseFile("huge.bin", 256LL << 20);
  const std::string resulting = original + ".vxo";
  auto worker = std::make_unique<WorkerThread>(state_, listener_, clock_, 2ms);
  Choose(1, original, resulting, "key");
  Press(worker.get());
  ASSERT_TRUE(listener_.WaitForReports(1, 20s));

  const auto start = std::chrono::steady_clock::now();
  worker.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  const JobReport report = state_.TakeReportCopy();
  EXPECT_EQ(report.status_text, "Encryption Routine NOT Completed");
  EXPECT_EQ(report.job_message_text, "");
  EXPECT_FALSE(state_.job_running.load());
  EXPECT_FALSE(TempFolder::Exists(resulting));
  EXPECT_EQ(test::IncompleteFiles(dir_.path()), 0);
}

// Cancel stops only the job raised or running at the time: a Cancel that
// comes late (the job already ended) never reaches the next job.
TEST_F(WorkerThreadTest, CancelStopsTheJobInHandAndNoLaterOne) {
  GateListener gate;
  const std::string original = dir_.WriteFile("big.bin", Content(30000, 5));
  const std::string resulting = original + ".vxo";
  {
    WorkerThread worker(state_, gate, clock_, 2ms);
    Choose(1, original, resulting, "key");
    Press(&worker);
    ASSERT_TRUE(gate.WaitEntered());
    worker.CancelJob();
    gate.Open();
    WaitUntilIdle();
    const JobReport report = state_.TakeReportCopy();
    EXPECT_EQ(report.status_text, "Encryption Routine NOT Completed");
    EXPECT_EQ(report.last_result, JobResult::kStopped);
    EXPECT_FALSE(TempFolder::Exists(resulting));
    EXPECT_EQ(test::IncompleteFiles(dir_.path()), 0);

    worker.CancelJob();  // nothing in hand: no effect
    Press(&worker);
    WaitUntilIdle();
  }
  EXPECT_EQ(state_.TakeReportCopy().status_text, "Encryption Completed.  Bytes Processed = 30000");
  EXPECT_EQ(state_.TakeReportCopy().last_result, JobResult::kOk);
  EXPECT_TRUE(TempFolder::Exists(resulting));
}

// A job raised but not yet taken is stopped as soon as it is.
TEST_F(WorkerThreadTest, CancelBeforeTheWorkerTakesTheJob) {
  const std::string original = dir_.WriteFile("p.txt", "cancelled before it began");
  WorkerThread worker(state_, listener_, clock_, 60s);
  std::this_thread::sleep_for(20ms);  // the worker waits out its long poll
  Choose(1, original, original + ".vxo", "key");
  const std::size_t from = Press(nullptr);
  worker.CancelJob();
  worker.Wake();
  EXPECT_EQ(AwaitOutcome(from, 5s), "Encryption Routine NOT Completed");
  EXPECT_FALSE(TempFolder::Exists(original + ".vxo"));
}

}  // namespace
}  // namespace vexo
