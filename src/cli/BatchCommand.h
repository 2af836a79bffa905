// vexo's run over many files (several FILEs, or -r FOLDER): every file is
// checked in turn as alone, its job runs in one JobBatch so that the flushes,
// renames and folder syncs are shared, one bar shows the whole run, and a
// summary ends it: done, refused, failed, skipped, with the name and reason
// of each file refused or failed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/BatchRun.h"
#include "app/JobBatch.h"
#include "cli/CliPrompt.h"

namespace vexo {

// The bar of a batch: files done of all, bytes, speed, time left.
class BatchProgress final : public JobListener {
 public:
  BatchProgress(std::ostream& err, bool enabled);
  void Expect(std::size_t files, std::int64_t bytes);
  void OnJobProgress(std::int64_t done, std::int64_t total) override;
  // A file's job ended, with `bytes` read.
  void FileEnded(std::int64_t bytes);
  // Takes the bar off the line, before a line is printed or at the end.
  void Clear();

  // One line of the bar, without "\r". Public so that its shape can be checked.
  static std::string Line(std::size_t files_done, std::size_t files, std::int64_t done, std::int64_t total,
                          double seconds);

 private:
  void Draw(bool now);

  std::ostream& err_;
  const bool enabled_;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_{};
  bool shown_ = false;
  std::size_t files_ = 0;
  std::int64_t total_ = 0;
  std::size_t files_done_ = 0;
  std::int64_t bytes_done_ = 0;  // of the files ended
  std::int64_t running_ = 0;     // of the file running
};

// What a batch says per file and at its end. The lines per file are those
// of a single file's run.
struct BatchTalk {
  Verbosity verbosity = Verbosity::kNormal;
  bool says_what_was_done = false;  // success lines and the summary of a clean run
  bool bar = false;
};

// The terminal's lines for one job's report, alone or in a batch: the
// failure's box, the outcome line, older unfinished files found beside the
// output, and the note on a key that could not be checked. `stop_signal`:
// the signal that stopped the job, 0 for none.
// Gives back the failure's message it told.
JobMessage TellJobReport(std::ostream& err, const JobReport& report, const BatchTalk& talk, int stop_signal);

// vexo's view of a BatchRun: runs each checked job at once in one JobBatch
// (outputs placed together), tells each file's outcome in its turn, and
// ends with the summary.
class CliBatch final : public BatchRunView {
 public:
  // `stop_signal` tells the signal that stopped the run, 0 while none did.
  CliBatch(std::ostream& err, CliPrompt& prompt, const Clock& clock, const std::atomic<bool>& stop,
           std::function<int()> stop_signal, const BatchTalk& talk);

  BatchProgress& progress() { return progress_; }
  bool StopAsked() const { return stop_.load(std::memory_order_acquire); }
  // The run the outcomes come from; set before the first file.
  void SetRun(BatchRun* run) { run_ = run; }

  void RunJob(JobCode code, JobInput input) override;
  void OnFileOutcome(const BatchFileOutcome& outcome) override;
  void OnCheck(const std::string& path, const std::string& resulting) override;

  // Places what is held and says the summary; the worst exit code of the
  // files (a stop by a signal is the caller's to tell).
  int Finish();

 private:
  struct Named {
    std::string path;
    std::string reason;
  };
  void TellReport(const JobReport& report, bool damaged);
  void TellRefusal(const BatchFileOutcome& outcome);
  void Refused(const std::string& path, const std::string& reason, int exit_code);
  void Failed(const std::string& path, const std::string& reason, int exit_code);
  void Note(std::vector<Named>& list, std::size_t& count, const std::string& path, const std::string& reason);
  void Summary();

  std::ostream& err_;
  CliPrompt& prompt_;
  const Clock& clock_;
  const std::atomic<bool>& stop_;
  const std::function<int()> stop_signal_;
  const BatchTalk talk_;
  BatchProgress progress_;
  JobBatch batch_;
  BatchRun* run_ = nullptr;
  int worst_ = 0;
  std::size_t done_ = 0;
  std::size_t refused_count_ = 0;
  std::size_t failed_count_ = 0;
  std::size_t stopped_ = 0;
  std::size_t skipped_ = 0;
  std::vector<Named> refused_;  // the first few, by name
  std::vector<Named> failed_;
};

}  // namespace vexo
