// The job as the user sees it: the status lines and the message box made
// from the job's typed progress and outcome, and the hand-over of a raised
// job from the request cycle to whoever runs it (the worker thread, or the
// vexo command in its own thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "app/ProgramState.h"
#include "base/TextHelpers.h"
#include "container/FileJob.h"

namespace vexo {

// "Bytes Processed = N". Every text here is in the user's language.
std::string ProgressStatus(std::int64_t bytes_done);
// The running job's share done, 0 to 100 (0 while the total is unknown).
int ProgressPercent(std::int64_t done, std::int64_t total);
// What the progress bar has beside it: the speed and the time left, as
// "118.4 MB/s   About 3 Seconds Left", after `seconds` of running. Empty
// until a tenth of a second has passed and something was done.
std::string ProgressRateText(std::int64_t done, std::int64_t total, double seconds);
// The same for a batch of files, led by the files done of all:
// "3 Of 10 Files   118.4 MB/s   About 3 Seconds Left".
std::string BatchProgressText(std::size_t files_done, std::size_t files, std::int64_t done, std::int64_t total,
                              double seconds);
// The outcome line: "Encryption Completed.  Bytes Processed = N",
// "Decryption Completed.   Bytes Processed = N", or the NOT Completed line.
std::string OutcomeStatus(JobCode code, const JobOutcome& outcome);

// The message box a failure leaves (OK, exclamation); both texts are empty
// when there is nothing to show (success, a stop).
struct JobMessage {
  std::string text;
  std::string caption;
};
JobMessage FailureMessage(const JobInput& input, JobFailure failure);

// Told once per report of the job: progress, and once when the job has
// ended. The status line and the job's message are in ProgramState by then
// (TakeReportCopy). Called on the job's thread: the GUI turns it into a
// queued call of OnJobDone on the UI thread; tests collect the reports.
class JobReportListener {
 public:
  virtual ~JobReportListener() = default;
  virtual void OnJobReport() = 0;
  // A batch has reports waiting (WorkerThread::TakeBatchReports); called on
  // the job's thread, like OnJobReport.
  virtual void OnBatchReports() {}
};

// Turns a job's progress into the status line "Bytes Processed = N" and a
// report.
class ReportingListener final : public JobListener {
 public:
  ReportingListener(ProgramState& state, JobReportListener& listener) : state_(state), listener_(listener) {}
  void OnJobProgress(std::int64_t done, std::int64_t total) override;

 private:
  ProgramState& state_;
  JobReportListener& listener_;
};

// The one way a job is run, by the worker for the window and by vexo: runs
// it with `progress` told as it goes, and gives back its report (the job,
// its files, bytes, outcome, status line and message).
JobReport RunJob(JobCode code, const JobInput& input, JobListener& progress, const Clock& clock,
                 const std::atomic<bool>* stop = nullptr, const JobIo& io = BulkJobIo());
// RunJob in its two halves: the job itself, and the report made from how it
// ended (which a batch makes again once the file was placed).
JobOutcome RunJobOutcome(JobCode code, const JobInput& input, JobListener& progress, const Clock& clock,
                         const std::atomic<bool>* stop, const JobIo& io);
JobReport MakeJobReport(JobCode code, const JobInput& input, const JobOutcome& outcome);

// The window's frame around running a job: the job message is emptied and
// the progress set to zero, `run` runs with a listener that turns progress
// into the status line and a report, and then job_running comes down and
// the last report goes out.
void RunWindowJob(ProgramState& state, JobReportListener& listener, const std::function<void(JobListener&)>& run);

// RunJob for the window, reported through ProgramState: the job message is
// emptied at the start, each progress report becomes the status line
// "Bytes Processed = N", and at the end the job's report is set,
// job_running is cleared, and the last report goes out.
[[nodiscard]] JobResult RunReportedJob(JobCode code, const JobInput& input, ProgramState& state,
                                       JobReportListener& listener, const Clock& clock,
                                       const std::atomic<bool>* stop = nullptr, const JobIo& io = BulkJobIo());

// Takes the job the request cycle raised: job_running goes up before
// job_code comes down (so a request never sees both clear while a job is
// taken), and the inputs handed over with it are copied into `input`.
// kNoJob, with job_running left as it was, when no job was raised.
JobCode TakeJob(ProgramState& state, JobInput& input);

}  // namespace vexo
