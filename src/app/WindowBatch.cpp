/*
 * Runs dropped or chosen files as one batch on the window's worker. Start has DropRun measure the
 * files and bytes, then opens the worker's batch. Feed hands jobs on through the two lambdas given
 * to DropRun, which queue on the worker and count its waiting jobs. OnJobEnded counts each ended
 * job and feeds more. TakeReports passes the worker's later reports to the state and DropRun, with
 * the summary once the batch has ended.
 */
#include "app/WindowBatch.h"

#include <algorithm>
#include <utility>

#include "app/JobReport.h"

namespace vexo {

namespace {

// Jobs handed to the worker ahead of the one it runs.
constexpr std::size_t kAhead = 8;

}  // namespace

WindowBatch::WindowBatch(ProgramState& state, UserPrompt& prompt, WorkerThread& worker)
    : state_(state),
      worker_(&worker),
      run_(std::make_unique<DropRun>(state, prompt,
                                     DropRun::Worker{[this](JobCode code, JobInput input) {
                                                       // The lambdas check worker_ because StopFeeding
                                                       // clears it: after that nothing is queued and the
                                                       // waiting count reads 0.
                                                       if (worker_) worker_->QueueBatchJob(code, std::move(input));
                                                     },
                                                     [this] { return worker_ ? worker_->QueuedBatchJobs() : 0; }})) {}

WindowBatch::~WindowBatch() = default;

void WindowBatch::Start(const std::vector<std::string>& paths, DropOptions options) {
  run_->Start(paths, std::move(options));
  files_ = run_->files();
  bytes_total_ = run_->bytes();
  started_ = std::chrono::steady_clock::now();
  if (worker_) worker_->BeginBatch();
}

void WindowBatch::OnJobEnded() {
  ++files_done_;
  bytes_done_ += state_.TakeReportCopy().bytes_done;
  Feed();
}

void WindowBatch::Feed() {
  // ending_ keeps EndBatch from being asked a second time once the run has handed on every file.
  if (ending_ || !run_->Feed(kAhead)) return;
  // Every file was handed on: what the batch holds is placed, and its last
  // reports end it.
  ending_ = true;
  if (worker_) worker_->EndBatch();
}

WindowBatch::Taken WindowBatch::TakeReports() {
  Taken taken;
  if (!worker_) return taken;
  WorkerThread::BatchReports reports = worker_->TakeBatchReports();
  for (const JobReport& report : reports.reports) {
    state_.SetFinishedJob(report);
    taken.last_status = report.status_text;
    run_->OnJobReport(report);
  }
  if (reports.ended) {
    taken.ended = true;
    taken.summary = run_->Finish();
  }
  return taken;
}

void WindowBatch::Stop() {
  // The files not started yet stay as they are; the summary counts them.
  run_->Stop();
  if (worker_) worker_->CancelJob();
  // Feeding after Stop lets the stopped run reach EndBatch, so the worker's batch still ends and
  // its last reports come.
  Feed();
}

void WindowBatch::StopFeeding() {
  run_->Stop();
  worker_ = nullptr;
}

std::int64_t WindowBatch::BytesDone(const JobReport& report, bool job_running) const {
  return bytes_done_ + (job_running ? report.bytes_done : 0);
}

int WindowBatch::Percent(const JobReport& report, bool job_running) const {
  const std::int64_t done = BytesDone(report, job_running);
  // A total below what is done is raised to it: measured 1000, done 1200 gives 1200 and 100, never
  // more.
  const std::int64_t total = std::max(bytes_total_, done);
  const std::size_t files = std::max(files_, files_done_);
  if (total > 0) return ProgressPercent(done, total);
  // Without bytes (empty files) the share goes by files: 3 ended of 4 gives 75.
  return static_cast<int>(files > 0 ? files_done_ * 100 / files : 0);
}

double WindowBatch::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

std::string WindowBatch::ProgressText(const JobReport& report, bool job_running) const {
  const std::int64_t done = BytesDone(report, job_running);
  const std::int64_t total = std::max(bytes_total_, done);
  const std::size_t files = std::max(files_, files_done_);
  return BatchProgressText(files_done_, files, done, total, Seconds());
}

}  // namespace vexo
