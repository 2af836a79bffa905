// The worker thread: runs the jobs the request cycle raises, one at a time,
// for the life of the main window.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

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
  // Stops the job raised or running now, if any; a later job is not touched.
  void CancelJob();
  // Asks the thread to end; returns without waiting for it.
  void Stop();

 private:
  void Run();
  void TakeAndRun();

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

  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace vexo
