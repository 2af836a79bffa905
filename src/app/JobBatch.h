// Jobs run one after another whose outputs are placed together: the files
// of one vexo run, of a dropped folder. Each job runs as alone (RunJob's
// job, its checks, its failures), but a finished output waits in the
// batch's BatchCommit and is flushed, renamed and its folder synced with
// the others. Reports come out in the order the jobs ran, each once its
// file has its name or has failed.
#pragma once

#include <atomic>
#include <deque>
#include <functional>

#include "app/JobReport.h"
#include "base/BatchCommit.h"

namespace vexo {

class JobBatch {
 public:
  using ReportFn = std::function<void(const JobReport& report)>;

  // `stop` is looked at between chunks of each job, and by the placing
  // unless `place_stop` is given: then a stop of one job (Cancel) leaves
  // the files already written to be placed, and only `place_stop` (the
  // program ending) removes them.
  JobBatch(const std::atomic<bool>* stop, const JobIo& io, ReportFn on_report,
           const BatchCommit::Limits& limits = BatchCommit::Limits{}, const std::atomic<bool>* place_stop = nullptr);
  JobBatch(const JobBatch&) = delete;
  JobBatch& operator=(const JobBatch&) = delete;
  // Whatever is still held is removed: call Finish to keep it.
  ~JobBatch() = default;

  // Runs one checked job; when the batch is full its files are placed. How
  // the job itself ended (its output may still wait to be placed).
  JobOutcome Run(JobCode code, const JobInput& input, JobListener& progress, const Clock& clock);
  // Places every held file and gives out every report left.
  void Finish();

  // The batch's placing, for tests that watch its stages.
  BatchCommit& commit() { return commit_; }
  const JobIo& io() const { return io_; }

 private:
  struct Waiting {
    JobCode code;
    JobInput input;  // without its key
    JobOutcome outcome;
  };
  void Place();
  void GiveOut();

  const std::atomic<bool>* stop_;
  BatchCommit commit_;
  JobIo io_;
  ReportFn on_report_;
  std::deque<Waiting> waiting_;
};

// A job of the window's batch, told as RunReportedJob tells a job
// (RunWindowJob); at its end the progress holds the bytes done. The job's
// report itself comes from the batch.
void RunBatchedJob(JobBatch& batch, JobCode code, const JobInput& input, ProgramState& state,
                   JobReportListener& listener, const Clock& clock);

}  // namespace vexo
