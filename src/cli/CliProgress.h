// The progress bar of a running job, drawn on standard error from the job's
// own progress reports (bytes done of bytes in all).
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "container/FileJob.h"

namespace vexo {

class CliProgress final : public JobListener {
 public:
  using Clock = std::chrono::steady_clock;

  // enabled: draw at all (standard error is a terminal and -q was not given).
  CliProgress(std::ostream& err, bool enabled, std::string label);

  void OnJobProgress(std::int64_t done, std::int64_t total) override;
  // Takes the bar off the line once the job has ended.
  void Finish();

  // One line of the bar, without "\r": label, bar, bytes done and total,
  // rate. Public so that its shape can be checked.
  static std::string Line(std::string_view label, std::int64_t done, std::int64_t total, double seconds);

 private:
  std::ostream& err_;
  const bool enabled_;
  const std::string label_;
  const Clock::time_point start_;
  Clock::time_point last_draw_{};
  int draws_ = 0;
};

}  // namespace vexo
