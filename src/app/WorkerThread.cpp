#include "app/WorkerThread.h"

#include <optional>
#include <utility>

namespace vexo {

WorkerThread::WorkerThread(ProgramState& state, JobReportListener& listener, const Clock& clock,
                           std::chrono::milliseconds poll_interval, const JobIo& io)
    : state_(state), listener_(listener), clock_(clock), poll_interval_(poll_interval), io_(io) {
  thread_ = std::thread([this] { Run(); });
}

WorkerThread::~WorkerThread() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

void WorkerThread::Wake() { signal_.Wake(); }

void WorkerThread::CancelJob() {
  std::lock_guard lock(mutex_);
  if (job_taken_ || state_.job_code.load(std::memory_order_acquire) != kNoJob)
    stop_job_.store(true, std::memory_order_release);
  batch_jobs_.clear();
}

void WorkerThread::QueueBatchJob(JobCode code, JobInput input) {
  {
    std::lock_guard lock(mutex_);
    batch_jobs_.push_back(Queued{code, std::move(input)});
  }
  signal_.Wake();
}

std::size_t WorkerThread::QueuedBatchJobs() {
  std::lock_guard lock(mutex_);
  return batch_jobs_.size();
}

void WorkerThread::Stop() {
  quit_.store(true, std::memory_order_release);
  stop_job_.store(true, std::memory_order_release);
  stop_batch_.store(true, std::memory_order_release);
  signal_.Stop();
}

void WorkerThread::BeginBatch() {
  std::lock_guard lock(mutex_);
  batch_open_ = true;
  batch_end_asked_ = false;
  batch_reports_ = BatchReports{};
}

void WorkerThread::EndBatch() {
  {
    std::lock_guard lock(mutex_);
    if (!batch_open_) return;
    batch_end_asked_ = true;
  }
  signal_.Wake();
}

WorkerThread::BatchReports WorkerThread::TakeBatchReports() {
  std::lock_guard lock(mutex_);
  return std::exchange(batch_reports_, BatchReports{});
}

// A report of the batch, or (none) its end, waits for TakeBatchReports.
void WorkerThread::AddBatchReport(const JobReport* report) {
  {
    std::lock_guard lock(mutex_);
    if (report != nullptr)
      batch_reports_.reports.push_back(*report);
    else
      batch_reports_.ended = true;
  }
  listener_.OnBatchReports();
}

// On the worker thread: places what the batch holds, gives out the last
// reports and says the batch is over.
void WorkerThread::FinishBatch() {
  if (batch_) {
    batch_->Finish();
    batch_.reset();
  }
  {
    std::lock_guard lock(mutex_);
    batch_open_ = false;
    batch_end_asked_ = false;
    batch_jobs_.clear();
  }
  AddBatchReport(nullptr);
}

// A job the window queued for its batch: run as a raised job is, in the
// batch, and told as the window's jobs are.
void WorkerThread::RunQueued(JobCode code, JobInput& input) {
  if (!batch_) {
    batch_ = std::make_unique<JobBatch>(
        &stop_job_, io_, [this](const JobReport& report) { AddBatchReport(&report); }, BatchCommit::Limits{},
        &stop_batch_);
  }
  state_.job_running.store(true, std::memory_order_release);
  RunBatchedJob(*batch_, code, input, state_, listener_, clock_);
  std::lock_guard lock(mutex_);
  job_taken_ = false;
  if (!quit_.load(std::memory_order_acquire)) stop_job_.store(false, std::memory_order_release);
}

void WorkerThread::TakeAndRun() {
  bool in_batch = false;
  {
    std::lock_guard lock(mutex_);
    job_taken_ = true;
    in_batch = batch_open_;
  }
  JobInput input;
  const JobCode code = TakeJob(state_, input);
  if (code != kNoJob && in_batch) {
    if (!batch_) {
      batch_ = std::make_unique<JobBatch>(
          &stop_job_, io_, [this](const JobReport& report) { AddBatchReport(&report); }, BatchCommit::Limits{},
          &stop_batch_);
    }
    RunBatchedJob(*batch_, code, input, state_, listener_, clock_);
  } else if (code != kNoJob) {
    // The result reaches the window with the report, through the state.
    (void)RunReportedJob(code, input, state_, listener_, clock_, &stop_job_, io_);
  }
  std::lock_guard lock(mutex_);
  job_taken_ = false;
  if (!quit_.load(std::memory_order_acquire)) stop_job_.store(false, std::memory_order_release);
}

void WorkerThread::Run() {
  for (;;) {
    if (quit_.load(std::memory_order_acquire)) return;
    bool end_batch = false;
    std::optional<Queued> queued;
    {
      std::lock_guard lock(mutex_);
      if (!batch_jobs_.empty()) {
        queued.emplace(std::move(batch_jobs_.front()));
        batch_jobs_.pop_front();
        job_taken_ = true;
      }
      // The batch ends once every job queued for it has run.
      end_batch = !queued && batch_end_asked_;
    }
    if (queued) {
      RunQueued(queued->code, queued->input);
      continue;
    }
    if (end_batch) {
      FinishBatch();
      continue;
    }
    const std::int32_t code = state_.job_code.load(std::memory_order_acquire);
    if (code == kEncryptJob || code == kDecryptJob) {
      TakeAndRun();
      continue;  // a job raised meanwhile starts without a pause
    }
    if (!signal_.Wait(poll_interval_)) return;
  }
}

}  // namespace vexo
