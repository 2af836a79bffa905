// The worker thread: runs the jobs the request cycle raises, one at a time,
// for the life of the main window.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

#include "app/JobBatch.h"
#include "app/JobReport.h"
#include "app/ProgramState.h"
#include "base/LoopSignal.h"
#include "base/TextHelpers.h"

namespace vexo {

// The worker: polls state.job_code (acquire) every poll interval; when a job
// is raised it takes it (TakeJob) and runs it (RunReportedJob) with `io`.
// CancelJob() stops the job that is raised or running at its next chunk: no
// RESULTING file is left, the status says NOT Completed, and the worker goes
// on waiting for the next job. Stop() ends the wait at once and stops a
// running job the same way (its final report still comes, from the worker
// thread while the destructor joins it). The destructor stops and joins.
// state, listener and clock must outlive it. The thread runs at the default
// priority.
class WorkerThread {
 public:
  static constexpr std::chrono::milliseconds kPollInterval{500};

  WorkerThread(ProgramState& state, JobReportListener& listener, const Clock& clock,
               std::chrono::milliseconds poll_interval = kPollInterval, const JobIo& io = BulkJobIo());
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread();

  // Looks at job_code now rather than at the end of the current wait.
  void Wake();
  // Stops the job raised or running now, if any; a later job is not touched,
  // but the jobs queued for a batch are dropped.
  void CancelJob();
  // Asks the thread to end; returns without waiting for it.
  void Stop();

  // Files dropped together. From BeginBatch until the batch has ended, each
  // job's finished output waits in one JobBatch, and the outputs are
  // flushed, renamed and their folders synced together (when enough is
  // held, and at the end). Each job still ends as alone for the window
  // (job_running comes down, OnJobReport), but its report comes later, in
  // the order the jobs ran, once its file has its name or has failed:
  // listener.OnBatchReports() says that TakeBatchReports has some. EndBatch
  // places whatever is held; the reports then end with `ended`. Stop
  // removes what is held and not yet placed: no temporary outlives it.
  void BeginBatch();
  // A checked job of the batch, run after those queued before it, without
  // waiting for a poll or going through job_code.
  void QueueBatchJob(JobCode code, JobInput input);
  // Jobs queued and not yet started.
  std::size_t QueuedBatchJobs();
  // Ends the batch once every queued job has run.
  void EndBatch();
  struct BatchReports {
    std::vector<JobReport> reports;
    bool ended = false;  // the last of them: the batch is over
  };
  BatchReports TakeBatchReports();

 private:
  void Run();
  void TakeAndRun();
  void RunQueued(JobCode code, JobInput& input);
  void FinishBatch();
  void AddBatchReport(const JobReport* report);

  ProgramState& state_;
  JobReportListener& listener_;
  const Clock& clock_;
  const std::chrono::milliseconds poll_interval_;
  const JobIo io_;

  LoopSignal signal_;
  std::mutex mutex_;
  bool job_taken_ = false;  // under mutex_: from the take until the job ended
  std::atomic<bool> quit_{false};
  // The running job looks at this between chunks. Set by Stop, and by
  // CancelJob only while a job is raised or taken (under mutex_), cleared
  // when that job has ended: a late Cancel never reaches the next job.
  std::atomic<bool> stop_job_{false};
  // Set by Stop only: what a batch holds is then removed, not placed.
  std::atomic<bool> stop_batch_{false};

  // Under mutex_: the batch asked for, its end asked for, and its reports
  // not yet taken. batch_ itself is the worker thread's.
  bool batch_open_ = false;
  bool batch_end_asked_ = false;
  BatchReports batch_reports_;
  struct Queued {
    JobCode code;
    JobInput input;
  };
  std::deque<Queued> batch_jobs_;
  std::unique_ptr<JobBatch> batch_;

  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace vexo
