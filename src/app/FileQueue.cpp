#include "app/FileQueue.h"

namespace vexo {

std::string NotLocalText(std::string_view what) {
  return std::string(what) +
         "\r\nIs Not A File On This Computer. Please Save It To A Folder First, Then Drop Or Browse For That File.";
}

void FileQueue::Start(std::vector<std::string> paths) {
  *this = FileQueue();
  paths_ = std::move(paths);
  active_ = true;
}

std::optional<std::string> FileQueue::Next() {
  if (!active_ || next_ >= paths_.size()) return std::nullopt;
  return paths_[next_++];
}

void FileQueue::NoteRefused() { ++refused_; }

void FileQueue::NoteFinished(JobResult result) {
  if (result == kJobOk)
    ++done_;
  else if (result == kJobStopped)
    ++stopped_;
  else
    ++failed_;
}

void FileQueue::Abandon() {
  stopped_ += paths_.size() - next_;
  next_ = paths_.size();
}

std::string FileQueue::TakeSummary() {
  active_ = false;
  std::string text = "Files Done: " + std::to_string(done_) + "\r\nFiles Refused: " + std::to_string(refused_) +
                     "\r\nFiles Failed: " + std::to_string(failed_);
  if (stopped_ != 0) text += "\r\nFiles Stopped Or Not Started: " + std::to_string(stopped_);
  return text;
}

}  // namespace vexo
