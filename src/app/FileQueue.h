// Files dropped on the main window together: each goes through the request
// cycle in turn, with the key in force and the same questions as a file
// chosen by hand, and the user gets one summary at the end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "container/FileJob.h"

namespace vexo {

inline constexpr std::string_view kQueueSummaryCaption = "Dropped Files Processed";
// A drop that names something other than a file on this computer.
inline constexpr std::string_view kNotLocalCaption = "Only Files On This Computer Can Be Dropped";
std::string NotLocalText(std::string_view what);

class FileQueue {
 public:
  // Starts over with these files, counts at zero.
  void Start(std::vector<std::string> paths);
  // True from Start until the summary was taken.
  bool active() const { return active_; }
  // The next file to request, none when every file had its turn.
  std::optional<std::string> Next();
  // How the current file's turn ended; `reason` is what the user was told
  // (a box's caption), listed with the file's name in the summary.
  void NoteRefused(std::string_view reason = {});
  void NoteFinished(JobResult result, std::string_view reason = {});
  // The files not yet started are dropped (the user stopped the queue).
  void Abandon();
  // The summary of every file's turn: the counts, then the names of the
  // files refused and failed, each with its reason. The queue is inactive
  // afterwards.
  std::string TakeSummary();

  std::size_t done() const { return done_; }
  std::size_t refused() const { return refused_; }
  std::size_t failed() const { return failed_; }
  std::size_t stopped() const { return stopped_; }

 private:
  std::vector<std::string> paths_;
  std::size_t next_ = 0;
  bool active_ = false;
  std::size_t done_ = 0;
  std::size_t refused_ = 0;
  std::size_t failed_ = 0;
  std::size_t stopped_ = 0;  // stopped while running, or never started
  std::vector<std::string> refused_lines_;  // "name: reason"
  std::vector<std::string> failed_lines_;
  std::string Line(std::string_view reason) const;
};

}  // namespace vexo
