// Files and folders dropped on a window together (or named on vexosafe's
// command line) as one BatchRun: each file is checked on the window's
// thread and its job handed to the worker a few at a time, so that no file
// waits for a tick and no window freezes; a folder follows its files
// (plain files are encrypted, .vxo files decrypted); one question about
// existing outputs can answer for all; the user gets one summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/BatchRun.h"
#include "app/FolderWalk.h"
#include "app/ProgramState.h"
#include "base/Translate.h"
#include "base/UserPrompt.h"

namespace vexo {

// Captions: marked English, translated where they are shown (Tr).
inline constexpr std::string_view kQueueSummaryCaption = N_("Dropped Files Processed");
// A drop that names something other than a file on this computer.
inline constexpr std::string_view kNotLocalCaption = N_("Only Files On This Computer Can Be Dropped");
std::string NotLocalText(std::string_view what);
// Why a job failed, from its message: the caption, or the text's first line
// when the caption is the RESULTING path.
std::string ReasonOfMessage(const JobReport& report);

// The job a file of a drop gets: .vxo files are decrypted, others encrypted.
JobCode JobForDroppedFile(std::string_view path);

// The counts and names of a drop's files, and the summary made of them.
class DropTally {
 public:
  void NoteDone(JobCode job);
  void NoteRefused(const std::string& path, std::string_view reason);
  void NoteFailed(const std::string& path, std::string_view reason);
  void NoteSkipped(const std::string& path, std::string_view reason);
  void NoteStopped(std::size_t count = 1) { stopped_ += count; }
  // Whether the summary says how many files were encrypted and decrypted
  // (a folder was dropped: its files went each their own way).
  void TellKinds(bool tell) { tell_kinds_ = tell; }
  // The counts, then the names of the files refused, failed and skipped,
  // each with its reason.
  std::string Summary() const;

  std::size_t done() const { return encrypted_ + decrypted_; }
  std::size_t refused() const { return refused_; }
  std::size_t failed() const { return failed_; }
  std::size_t skipped() const { return skipped_; }
  std::size_t stopped() const { return stopped_; }

 private:
  std::size_t encrypted_ = 0;
  std::size_t decrypted_ = 0;
  std::size_t refused_ = 0;
  std::size_t failed_ = 0;
  std::size_t skipped_ = 0;
  std::size_t stopped_ = 0;  // stopped while running, or never started
  bool tell_kinds_ = false;
  // "PATH: reason", the first few of each.
  std::vector<std::string> refused_lines_;
  std::vector<std::string> failed_lines_;
  std::vector<std::string> skipped_lines_;
};

// The question about an existing output, for a run of many files: when more
// than one output exists it says how many, and offers Yes To All and No To
// All, whose answer then stands for every later such question of the run.
class ReplaceForAll final : public UserPrompt {
 public:
  ReplaceForAll(UserPrompt& inner, std::size_t existing) : inner_(inner), existing_(existing) {}
  BoxResult Show(PromptId id, std::string_view text, std::string_view caption, BoxStyle style) override;

 private:
  UserPrompt& inner_;
  const std::size_t existing_;
  std::optional<BoxResult> for_all_;
};

// How a run takes its files; by default as a drop on the main window.
struct DropOptions {
  // Every file gets this job (a folder's walk takes the files it takes);
  // kNoJob: each file follows its name (JobForDroppedFile).
  JobCode job = kNoJob;
  // Every existing output may be replaced without a question.
  bool replace_agreed = false;
  // Where each output goes (BatchRun's OutputNamer); empty: beside its file.
  OutputNamer namer;
  // Each file's outcome as it is told, besides the tally.
  std::function<void(const BatchFileOutcome&)> outcome;
};

class DropRun final : public BatchRunView {
 public:
  // What the window's worker does for the run: runs a job after those
  // handed to it before, and tells how many wait to start.
  struct Worker {
    std::function<void(JobCode code, JobInput input)> run;
    std::function<std::size_t()> waiting;
  };
  DropRun(ProgramState& state, UserPrompt& prompt, Worker worker);
  DropRun(const DropRun&) = delete;
  DropRun& operator=(const DropRun&) = delete;
  ~DropRun() override;

  // The files and folders dropped, looked at for the bar: how many files,
  // their bytes, and how many of their outputs exist already.
  void Start(std::vector<std::string> dropped, DropOptions options = {});
  std::size_t files() const { return files_; }
  std::int64_t bytes() const { return bytes_; }

  // Checks files and hands their jobs to the worker until `ahead` wait to
  // start. True once every file has been handed on or told (or the run
  // was stopped): nothing is left to feed.
  bool Feed(std::size_t ahead);
  // A job's report, in the order the jobs were handed on.
  void OnJobReport(const JobReport& report);
  // Cancel, Quit or a signal: nothing more is handed on; files not handed
  // on count as not started.
  void Stop();
  // Once the worker's batch has ended: every file is told; the summary.
  std::string Finish();

  // BatchRunView.
  void RunJob(JobCode code, JobInput input) override;
  void OnFileOutcome(const BatchFileOutcome& outcome) override;

 private:
  class Keys;
  bool FeedOne();
  JobCode JobFor(std::string_view path) const;

  ProgramState& state_;
  UserPrompt& prompt_;
  Worker worker_;
  std::unique_ptr<Keys> keys_;
  std::unique_ptr<ReplaceForAll> questions_;
  std::unique_ptr<BatchRun> run_;
  DropTally tally_;
  DropOptions options_;

  std::vector<std::string> dropped_;
  std::size_t next_dropped_ = 0;
  WalkCalls walk_calls_;
  WalkCounts walk_counts_;
  std::unique_ptr<FolderWalker> walker_;
  std::size_t files_ = 0;       // as counted at the start
  std::int64_t bytes_ = 0;
  std::size_t existing_ = 0;    // outputs that exist already
  std::size_t given_ = 0;       // files handed to the run so far
  bool stopped_ = false;
  bool feeding_ = false;
  bool exhausted_ = false;  // every file was handed to the run
  bool no_key_told_ = false;
};

}  // namespace vexo
