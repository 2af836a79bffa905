// What a background thread's loop waits on: a wake-up and a stop, both
// given from other threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vexo {

class LoopSignal {
 public:
  // Waits up to `interval`, less when woken or stopped meanwhile. False
  // once a stop was asked for.
  bool Wait(std::chrono::milliseconds interval);
  // Ends the current wait, or the next one, at once.
  void Wake();
  // Ends every wait for good.
  void Stop();
  bool Stopping() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;  // under mutex_
  bool wake_ = false;  // under mutex_
};

}  // namespace vexo
