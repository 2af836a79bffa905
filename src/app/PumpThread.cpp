/*
 * Runs the pump loop on its own thread: send one tick, wait the interval on signal_, then repeat
 * until Stop.
 */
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

void PumpThread::Stop() { signal_.Stop(); }

bool PumpThread::StopRequested() const { return signal_.Stopping(); }

void PumpThread::Run() {
  // The interval counts from the end of each tick.
  while (!signal_.Stopping()) {
    send_tick_();
    // A false return from Wait ends the loop without sending another tick.
    if (!signal_.Wait(interval_)) break;
  }
}

}  // namespace vexo
