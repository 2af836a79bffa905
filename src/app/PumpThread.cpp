#include "app/PumpThread.h"

#include <utility>

namespace vexo {

PumpThread::PumpThread(std::function<void()> send_tick, std::chrono::milliseconds interval)
    : send_tick_(std::move(send_tick)), interval_(interval) {
  thread_ = std::thread([this] { Run(); });
}

PumpThread::~PumpThread() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

void PumpThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_requested_ = true;
  }
  wake_.notify_all();
}

bool PumpThread::StopRequested() const {
  std::lock_guard lock(mutex_);
  return stop_requested_;
}

void PumpThread::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_requested_) {
    lock.unlock();
    send_tick_();
    lock.lock();
    // The interval counts from the end of each tick.
    if (wake_.wait_for(lock, interval_, [this] { return stop_requested_; })) break;
  }
}

}  // namespace vexo
