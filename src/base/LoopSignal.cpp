/*
 * Wake and Stop set their flag under the mutex and then notify every waiter; a stop stays set for
 * good, while a wake is used up.
 */
#include "base/LoopSignal.h"

namespace vexo {

bool LoopSignal::Wait(std::chrono::milliseconds interval) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, interval, [this] { return stop_ || wake_; });
  // Cleared so that an old Wake cannot end a later wait.
  wake_ = false;
  return !stop_;
}

void LoopSignal::Wake() {
  {
    std::lock_guard lock(mutex_);
    wake_ = true;
  }
  cv_.notify_all();
}

void LoopSignal::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
}

bool LoopSignal::Stopping() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

}  // namespace vexo
