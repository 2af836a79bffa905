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

std::string FileQueue::Line(std::string_view reason) const {
  // The current file is the one Next gave last.
  const std::string& path = next_ > 0 ? paths_[next_ - 1] : std::string();
  const std::size_t slash = path.find_last_of('/');
  std::string line = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!reason.empty()) line.append(": ").append(reason);
  return line;
}

void FileQueue::NoteRefused(std::string_view reason) {
  ++refused_;
  refused_lines_.push_back(Line(reason));
}

void FileQueue::NoteFinished(JobResult result, std::string_view reason) {
  if (result == kJobOk) {
    ++done_;
  } else if (result == kJobStopped) {
    ++stopped_;
  } else {
    ++failed_;
    failed_lines_.push_back(Line(reason));
  }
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
  auto list = [&text](std::string_view heading, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    text.append("\r\n\r\n").append(heading);
    for (const std::string& line : lines) text.append("\r\n").append(line);
  };
  list("Refused:", refused_lines_);
  list("Failed:", failed_lines_);
  return text;
}

}  // namespace vexo
