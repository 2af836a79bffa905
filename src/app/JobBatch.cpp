/*
 * Runs jobs one by one while their finished outputs wait in one shared BatchCommit, and gives out
 * reports in run order. Each job's entry waits in a queue. Place pairs the commit's results, in
 * order, with the entries still held. GiveOut reports from the front only up to the first entry
 * still held.
 */
#include "app/JobBatch.h"

#include <utility>

#include "base/FileHelpers.h"

namespace vexo {

JobBatch::JobBatch(const std::atomic<bool>* stop, const JobIo& io, ReportFn on_report,
                   const BatchCommit::Limits& limits, const std::atomic<bool>* place_stop)
    : stop_(stop),
      commit_(place_stop != nullptr ? place_stop : stop, limits),
      io_(io),
      on_report_(std::move(on_report)) {
  // Jobs run through io_ hand their finished outputs to this batch's commit.
  io_.batch = &commit_;
}

JobOutcome JobBatch::Run(JobCode code, const JobInput& input, JobListener& progress, const Clock& clock) {
  Waiting w{code, input, RunJobOutcome(code, input, progress, clock, stop_, io_)};
  const JobOutcome outcome = w.outcome;
  // The queued copy of the input keeps no key.
  WipeBytes(w.input.key_text.data(), w.input.key_text.size());
  w.input.key_text.clear();
  waiting_.push_back(std::move(w));
  if (commit_.Full())
    Place();
  else
    GiveOut();
  return outcome;
}

void JobBatch::Finish() { Place(); }

void JobBatch::Place() {
  const std::vector<PendingResult> results = commit_.Place();
  const std::vector<int>& errors = commit_.errors();
  std::size_t next = 0;
  for (Waiting& w : waiting_) {
    if (!w.outcome.held_by_batch) continue;
    w.outcome.held_by_batch = false;
    // Held entries past the returned results are released with the outcome the job left.
    if (next >= results.size()) continue;
    w.outcome.failure = PlacingFailure(results[next]);
    if (next < errors.size()) w.outcome.system_error = errors[next];
    ++next;
  }
  GiveOut();
}

// The reports at the front whose files are placed or failed.
void JobBatch::GiveOut() {
  while (!waiting_.empty() && !waiting_.front().outcome.held_by_batch) {
    const Waiting w = std::move(waiting_.front());
    waiting_.pop_front();
    if (on_report_) on_report_(MakeJobReport(w.code, w.input, w.outcome));
  }
}

void RunBatchedJob(JobBatch& batch, JobCode code, const JobInput& input, ProgramState& state,
                   JobReportListener& listener, const Clock& clock) {
  RunWindowJob(state, listener, [&](JobListener& progress) {
    const JobOutcome outcome = batch.Run(code, input, progress, clock);
    // Done equals total, so the bar shows the job as whole even while its file waits to be placed.
    state.SetJobProgress(outcome.bytes_done, outcome.bytes_done);
  });
}

}  // namespace vexo
