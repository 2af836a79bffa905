#include "app/WorkerThread.h"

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
}

void WorkerThread::Stop() {
  quit_.store(true, std::memory_order_release);
  stop_job_.store(true, std::memory_order_release);
  signal_.Stop();
}

void WorkerThread::TakeAndRun() {
  {
    std::lock_guard lock(mutex_);
    job_taken_ = true;
  }
  JobInput input;
  const JobCode code = TakeJob(state_, input);
  // The result reaches the window with the report, through the state.
  if (code != kNoJob) (void)RunReportedJob(code, input, state_, listener_, clock_, &stop_job_, io_);
  std::lock_guard lock(mutex_);
  job_taken_ = false;
  if (!quit_.load(std::memory_order_acquire)) stop_job_.store(false, std::memory_order_release);
}

void WorkerThread::Run() {
  for (;;) {
    if (quit_.load(std::memory_order_acquire)) return;
    const std::int32_t code = state_.job_code.load(std::memory_order_acquire);
    if (code == kEncryptJob || code == kDecryptJob) {
      TakeAndRun();
      continue;  // a job raised meanwhile starts without a pause
    }
    if (!signal_.Wait(poll_interval_)) return;
  }
}

}  // namespace vexo
