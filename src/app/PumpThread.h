// The pump: asks the UI thread for one request tick, waits until the tick
// has run, sleeps 700 ms, and again, until it is stopped. Because each tick
// is waited for, ticks never overlap and a tick that shows a message box
// holds the next one back. It touches no field of ProgramState.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "base/LoopSignal.h"

namespace vexo {

class PumpThread {
 public:
  static constexpr std::chrono::milliseconds kInterval{700};

  // send_tick runs on the pump's thread and returns once the tick has run
  // on the UI thread. The destructor joins the pump, so when the UI thread
  // itself stops it, send_tick must not wait on the UI thread without bound:
  // wait in slices and give up once StopRequested() is true.
  explicit PumpThread(std::function<void()> send_tick, std::chrono::milliseconds interval = kInterval);
  PumpThread(const PumpThread&) = delete;
  PumpThread& operator=(const PumpThread&) = delete;
  ~PumpThread();

  // Ends the sleep at once; no tick is sent after it returns, except one
  // already being sent. Does not wait for the thread.
  void Stop();
  bool StopRequested() const;

 private:
  void Run();

  std::function<void()> send_tick_;
  const std::chrono::milliseconds interval_;
  LoopSignal signal_;
  std::thread thread_;           // last: starts once everything above is ready
};

}  // namespace vexo
