// The progress bar of a running job, drawn on standard error from the job's
// own reports: the status line "Bytes Processed = N" that the job writes
// every further 10,000 bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "container/FileJob.h"
#include "core/ProgramState.h"

namespace vexo {

class CliProgress final : public JobListener {
 public:
  using Clock = std::chrono::steady_clock;

  // enabled: draw at all (standard error is a terminal and -q was not
  // given). total: the bytes the job will read; 0 when unknown.
  CliProgress(const ProgramState& state, std::ostream& err, bool enabled, std::string label, std::int64_t total);

  void OnJobReport() override;
  // Takes the bar off the line once the job has ended.
  void Finish();

  // One line of the bar, without "\r": label, bar, bytes done and total,
  // rate. Public so that its shape can be checked.
  static std::string Line(std::string_view label, std::int64_t done, std::int64_t total, double seconds);

  // How many times the bar was drawn.
  int Draws() const { return draws_; }

 private:
  const ProgramState& state_;
  std::ostream& err_;
  const bool enabled_;
  const std::string label_;
  const std::int64_t total_;
  const Clock::time_point start_;
  Clock::time_point last_draw_{};
  int draws_ = 0;
};

}  // namespace vexo
