// Files dropped on the main window together: each goes through the request
// cycle in turn, with the key in force and the same questions as a file
// chosen by hand, and the user gets one summary at the end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/FileRequest.h"
#include "container/FileJob.h"

namespace vexo {

inline constexpr std::string_view kQueueSummaryCaption = "Dropped Files Processed";
// A drop that names something other than a file on this computer.
inline constexpr std::string_view kNotLocalCaption = "Only Files On This Computer Can Be Dropped";
std::string NotLocalText(std::string_view what);

// The files of a drop: each file as it is, each folder as every file below
// it that a job of this kind takes (FolderWalk); `skipped` counts what the
// folders held besides. Paths too long for the program are skipped too.
std::vector<std::string> ExpandDroppedFolders(const std::vector<std::string>& dropped, JobCode job,
                                              std::size_t& skipped, bool& had_folder);

class FileQueue {
 public:
  // Starts over with these files, counts at zero; `skipped` files of the
  // dropped folders were left out.
  void Start(std::vector<std::string> paths, std::size_t skipped = 0);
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
  std::size_t skipped() const { return skipped_; }

 private:
  std::string Current() const { return next_ > 0 && next_ <= paths_.size() ? paths_[next_ - 1] : std::string(); }

  std::vector<std::string> paths_;
  std::size_t next_ = 0;
  bool active_ = false;
  std::size_t done_ = 0;
  std::size_t refused_ = 0;
  std::size_t failed_ = 0;
  std::size_t stopped_ = 0;  // stopped while running, or never started
  std::size_t skipped_ = 0;
  // "PATH: reason" of the files refused and failed, the first few of each.
  std::vector<std::string> refused_lines_;
  std::vector<std::string> failed_lines_;
  std::string Line(std::string_view reason) const;
};

}  // namespace vexo
