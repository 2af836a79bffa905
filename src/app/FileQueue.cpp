/*
 * Turns a drop into a list of file paths and walks it with FileQueue. Folders are expanded by a
 * walk, and paths too long for the program are counted as skipped. FileQueue is driven as Start,
 * then Next for each file, then a Note call for the file Next last returned, since Line names that
 * current file. Abandon can cut the queue short, and TakeSummary ends it. Counts keep going past
 * kNamesShown, but only that many names are kept for each list.
 */
#include "app/FileQueue.h"

#include "app/FolderWalk.h"
#include "base/FileHelpers.h"

namespace vexo {

namespace {

// The summary names at most this many files refused, and as many failed.
constexpr std::size_t kNamesShown = 20;

}  // namespace

std::vector<std::string> ExpandDroppedFolders(const std::vector<std::string>& dropped, JobCode job,
                                              std::size_t& skipped, bool& had_folder) {
  std::vector<std::string> files;
  skipped = 0;
  had_folder = false;
  for (const std::string& path : dropped) {
    // Anything FolderExists does not report as a folder, including a missing path, is passed on as
    // a file.
    if (FolderExists(path) != 1) {
      files.push_back(path);
      continue;
    }
    had_folder = true;
    WalkCalls calls;
    calls.file = [&](const WalkedFile& file) {
      if (file.path.size() > kPathCapacity)
        ++skipped;
      else
        files.push_back(file.path);
      return true;
    };
    WalkCounts counts;
    WalkFolder(path, job, calls, counts);
    // The walk's own skipped count is added to the too-long paths counted in the callback.
    skipped += counts.skipped;
  }
  return files;
}

std::string NotLocalText(std::string_view what) {
  return std::string(what) +
         "\r\nIs Not A File On This Computer. Please Save It To A Folder First, Then Drop Or Browse For That File.";
}

void FileQueue::Start(std::vector<std::string> paths, std::size_t skipped) {
  *this = FileQueue();
  paths_ = std::move(paths);
  skipped_ = skipped;
  active_ = true;
}

std::optional<std::string> FileQueue::Next() {
  if (!active_ || next_ >= paths_.size()) return std::nullopt;
  return paths_[next_++];
}

std::string FileQueue::Line(std::string_view reason) const {
  // The name is the path Next returned last, and empty before any Next; an empty reason leaves the
  // bare path.
  std::string line = Current();
  if (!reason.empty()) line.append(": ").append(reason);
  return line;
}

void FileQueue::NoteRefused(std::string_view reason) {
  ++refused_;
  if (refused_lines_.size() < kNamesShown) refused_lines_.push_back(Line(reason));
}

// Only kOk counts as done and kStopped as stopped; every other result is a failure with a listed
// line.
void FileQueue::NoteFinished(JobResult result, std::string_view reason) {
  if (result == JobResult::kOk) {
    ++done_;
  } else if (result == JobResult::kStopped) {
    ++stopped_;
  } else {
    ++failed_;
    if (failed_lines_.size() < kNamesShown) failed_lines_.push_back(Line(reason));
  }
}

void FileQueue::Abandon() {
  // With 10 paths and next_ at 4, 6 are counted stopped; next_ moves to the end, so a second call
  // adds 0 and Next returns none.
  stopped_ += paths_.size() - next_;
  next_ = paths_.size();
}

std::string FileQueue::TakeSummary() {
  active_ = false;
  std::string text = "Files Done: " + std::to_string(done_) + "\r\nFiles Refused: " + std::to_string(refused_) +
                     "\r\nFiles Failed: " + std::to_string(failed_);
  if (skipped_ != 0) text += "\r\nFiles Skipped: " + std::to_string(skipped_);
  if (stopped_ != 0) text += "\r\nFiles Stopped Or Not Started: " + std::to_string(stopped_);
  auto list = [&text](std::string_view heading, const std::vector<std::string>& lines, std::size_t count) {
    if (lines.empty()) return;
    text.append("\r\n\r\n").append(heading);
    for (const std::string& line : lines) text.append("\r\n").append(line);
    // With 25 refused and 20 lines kept, 20 names are listed, then "And 5 More".
    if (count > lines.size()) text.append("\r\nAnd " + std::to_string(count - lines.size()) + " More");
  };
  list("Refused:", refused_lines_, refused_);
  list("Failed:", failed_lines_, failed_);
  return text;
}

}  // namespace vexo
