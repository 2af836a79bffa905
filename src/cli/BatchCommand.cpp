#include "cli/BatchCommand.h"

#include "app/JobNotes.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "app/FolderWalk.h"
#include "app/RequestCycle.h"
#include "base/FileHelpers.h"
#include "base/Translate.h"
#include "cli/FileJobCommand.h"

namespace vexo {

namespace {

constexpr int kBarWidth = 24;
constexpr std::chrono::milliseconds kRedrawInterval{100};
// The summary names at most this many refused and failed files; each was
// told on its own line as it happened.
constexpr std::size_t kNamesListed = 50;

// Megabytes with one decimal, in the user's form of numbers ("482.3", or
// "482,3" in German).
std::string Megabytes(std::int64_t bytes) { return LocalNumber(static_cast<double>(bytes) / 1e6, 1); }

std::string TimeLeft(double seconds) {
  if (seconds < 1.0) return std::string(_("less than a second left"));
  // TRANSLATORS: %s is a number of seconds.
  if (seconds < 90.0) return Fill(_("about %s s left"), {std::to_string(std::lround(seconds))});
  // TRANSLATORS: %s is a number of minutes.
  return Fill(_("about %s min left"), {std::to_string(std::lround(seconds / 60.0))});
}

}  // namespace

// ----------------------------------------------------------------- the bar

BatchProgress::BatchProgress(std::ostream& err, bool enabled)
    : err_(err), enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

void BatchProgress::Expect(std::size_t files, std::int64_t bytes) {
  files_ = files;
  total_ = bytes;
}

std::string BatchProgress::Line(std::size_t files_done, std::size_t files, std::int64_t done, std::int64_t total,
                                double seconds) {
  std::string line = "[";
  const int filled =
      total > 0 ? static_cast<int>(std::clamp<std::int64_t>(done * kBarWidth / total, 0, kBarWidth))
                : (files > 0 ? static_cast<int>(std::min(files_done * kBarWidth / files, std::size_t{kBarWidth})) : 0);
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += "]  ";
  // TRANSLATORS: Files done of files in all, in the progress bar.
  line.append(Fill(_("%1$s / %2$s files"), {std::to_string(files_done), std::to_string(files)})).append("  ");
  // TRANSLATORS: Megabytes done of megabytes in all, in the progress bar.
  line.append(Fill(_("%1$s / %2$s MB"), {Megabytes(done), Megabytes(total)}));
  if (seconds <= 0 || done <= 0) return line;
  const double rate = static_cast<double>(done) / seconds;
  // TRANSLATORS: Megabytes a second, in the progress bar.
  line.append("  ").append(Fill(_("%s MB/s"), {Megabytes(static_cast<std::int64_t>(rate))}));
  if (total > done) line.append("  ").append(TimeLeft(static_cast<double>(total - done) / rate));
  return line;
}

void BatchProgress::OnJobProgress(std::int64_t done, std::int64_t) {
  running_ = done;
  Draw(false);
}

void BatchProgress::FileEnded(std::int64_t bytes) {
  ++files_done_;
  bytes_done_ += bytes;
  running_ = 0;
  Draw(false);
}

void BatchProgress::Draw(bool now) {
  if (!enabled_) return;
  const auto at = std::chrono::steady_clock::now();
  if (!now && shown_ && at - last_draw_ < kRedrawInterval) return;
  last_draw_ = at;
  shown_ = true;
  const double seconds = std::chrono::duration<double>(at - start_).count();
  err_ << '\r' << Line(files_done_, std::max(files_, files_done_), bytes_done_ + running_, std::max(total_, bytes_done_ + running_), seconds) << "\x1b[K";
  err_.flush();
}

void BatchProgress::Clear() {
  if (!shown_) return;
  shown_ = false;
  err_ << "\r\x1b[K";
  err_.flush();
}

// ------------------------------------------------------- one file's report

JobMessage TellJobReport(std::ostream& err, const JobReport& report, const BatchTalk& talk, int stop_signal) {
  const std::string shown = Printable(report.original_path);
  const JobResult result = report.last_result;
  // The failure in the terminal's words: the system's reason with it, and
  // the unfinished files found beside RESULTING on a line of their own.
  JobInput named;
  named.original_path = report.original_path;
  named.resulting_path = report.resulting_path;
  const JobMessage message = FailureMessage(named, report.outcome);
  if (!message.text.empty() || !message.caption.empty()) err << FormatBox(message.caption, message.text) << '\n';
  const bool stopped_by_signal = result == JobResult::kStopped && stop_signal != 0;
  if (stopped_by_signal) {
    // Bytes read are bytes already written to a descriptor: they cannot be
    // taken back.
    const std::string signal = std::to_string(stop_signal);
    std::string line;
    if (report.to_descriptor && report.bytes_done > 0) {
      // TRANSLATORS: %s is the number of a signal (such as 15).
      line = Fill(_("stopped by signal %s; the output is incomplete: part of the result had already been written"),
                  {signal});
    } else {
      // TRANSLATORS: %s is the number of a signal (such as 15).
      line = Fill(_("stopped by signal %s; nothing was written"), {signal});
    }
    err << shown << ": " << line << '\n';
  }
  if (!stopped_by_signal && (result != JobResult::kOk || talk.says_what_was_done))
    err << shown << ": " << report.status_text << '\n';
  if (const std::string leftovers = LeftoversLine(report.outcome); !leftovers.empty())
    err << Printable(report.resulting_path) << ": " << Printable(leftovers) << '\n';
  // A file whose last block has no fill bytes cannot tell a wrong key: a
  // warning about the result itself, told with -q too.
  if (report.key_unchecked) {
    err << shown << ": "
        << _("note: this file's length leaves nothing to check the key against; if the key was wrong, the result "
             "is meaningless bytes")
        << '\n';
  }
  return message;
}

// --------------------------------------------------------------- the batch

CliBatch::CliBatch(std::ostream& err, CliPrompt& prompt, const Clock& clock, const std::atomic<bool>& stop,
                   std::function<int()> stop_signal, const BatchTalk& talk)
    : err_(err),
      prompt_(prompt),
      clock_(clock),
      stop_(stop),
      stop_signal_(std::move(stop_signal)),
      talk_(talk),
      progress_(err, talk.bar),
      batch_(&stop, BulkJobIo(), [this](const JobReport& report) {
        if (run_ != nullptr) run_->OnJobReport(report);
      }) {}

void CliBatch::RunJob(JobCode code, JobInput input) {
  // The input's key is wiped with it.
  const JobOutcome outcome = batch_.Run(code, input, progress_, clock_);
  progress_.FileEnded(outcome.bytes_done);
}

void CliBatch::Note(std::vector<Named>& list, std::size_t& count, const std::string& path,
                    const std::string& reason) {
  ++count;
  if (list.size() < kNamesListed) list.push_back(Named{path, reason});
}

void CliBatch::Refused(const std::string& path, const std::string& reason, int exit_code) {
  Note(refused_, refused_count_, path, reason);
  worst_ = std::max(worst_, exit_code);
}

void CliBatch::Failed(const std::string& path, const std::string& reason, int exit_code) {
  Note(failed_, failed_count_, path, reason);
  worst_ = std::max(worst_, exit_code);
}

void CliBatch::OnCheck(const std::string&, const std::string& resulting) {
  progress_.Clear();
  prompt_.SetSubject(resulting);
}

void CliBatch::OnFileOutcome(const BatchFileOutcome& outcome) {
  progress_.Clear();
  switch (outcome.verdict) {
    case BatchVerdict::kSkipped:
      ++skipped_;
      // A file of the user's own that merely looks unfinished is named
      // always: it would otherwise never be encrypted, unnoticed.
      if (talk_.verbosity == Verbosity::kVerbose || outcome.skip == WalkSkip::kUnfinished) {
        // TRANSLATORS: %s is why a file was skipped.
        const std::string skipped = Fill(_("skipped: %s"), {WalkSkipReason(outcome.skip)});
        err_ << Printable(outcome.path) << ": " << skipped << '\n';
      }
      return;
    case BatchVerdict::kFailed:
      if (!outcome.report) {
        // Taken as given: a folder that cannot be read.
        err_ << Printable(outcome.path) << ": " << outcome.refusal.text << '\n';
        Failed(outcome.path, outcome.refusal.caption, kExitFileFailed);
        return;
      }
      break;
    case BatchVerdict::kRefused:
      if (!outcome.report) {
        TellRefusal(outcome);
        return;
      }
      break;
    case BatchVerdict::kDone:
    case BatchVerdict::kStopped:
      break;
  }
  if (outcome.report) TellReport(*outcome.report, outcome.verdict == BatchVerdict::kRefused);
}

// A file refused before its job, in its turn: the check's box (a question
// declined was asked already), then the NOT Completed line.
void CliBatch::TellRefusal(const BatchFileOutcome& outcome) {
  const Refusal& r = outcome.refusal;
  const bool has_box = !r.caption.empty() || !r.text.empty();
  if (has_box && !r.declined) (void)prompt_.Show(r.id, r.text, r.caption, r.style);
  if (has_box) {
    err_ << Printable(outcome.path) << ": "
         << Tr(outcome.job == kEncryptJob ? kEncryptNotCompletedStatus : kDecryptNotCompletedStatus) << '\n';
  }
  std::string reason;
  if (has_box) {
    reason = WithoutTrailingSpaces(Tr(r.caption));
  } else if (outcome.no_key) {
    // TRANSLATORS: Why a file was refused, in the summary at the end of a run.
    reason = _("no usable key");
  } else {
    // TRANSLATORS: Why a file was refused (no more is known), in the summary
    // at the end of a run.
    reason = _("refused");
  }
  Refused(outcome.path, reason, outcome.no_key ? kExitKey : kExitFileFailed);
}

// A file's report, in the words of a single file's run.
void CliBatch::TellReport(const JobReport& report, bool damaged) {
  const int signal = stop_signal_ ? stop_signal_() : 0;
  const JobMessage message = TellJobReport(err_, report, talk_, signal);
  const JobResult result = report.last_result;
  if (result == JobResult::kStopped) {
    ++stopped_;
    return;
  }
  if (result == JobResult::kOk) {
    ++done_;
    return;
  }
  const bool has_box = !message.text.empty() || !message.caption.empty();
  const std::string reason =
      has_box ? TerminalLines(FormatBox(WithoutTrailingSpaces(message.caption), message.text)) : report.status_text;
  if (damaged)
    Refused(report.original_path, reason, ExitCodeOf(result));
  else
    Failed(report.original_path, reason, ExitCodeOf(result));
}

int CliBatch::Finish() {
  batch_.Finish();
  if (run_ != nullptr) run_->Abandon();
  progress_.Clear();
  const bool trouble = refused_count_ + failed_count_ + stopped_ != 0;
  if (talk_.verbosity != Verbosity::kQuiet && (talk_.says_what_was_done || trouble)) Summary();
  err_.flush();
  return worst_;
}

void CliBatch::Summary() {
  const std::size_t files = done_ + refused_count_ + failed_count_ + stopped_;
  // TRANSLATORS: The number of files of a run, as the summary at its end
  // begins: "3 files: 2 done, ...".
  const std::string counted = Fill(NTr("%s file", "%s files", files), {std::to_string(files)});
  const std::string done = std::to_string(done_);
  const std::string refused = std::to_string(refused_count_);
  const std::string failed = std::to_string(failed_count_);
  const std::string skipped = std::to_string(skipped_);
  err_ << "vexo: ";
  if (stopped_ == 0) {
    // TRANSLATORS: The summary of a run: %1$s is "1 file" or "3 files", the
    // others are numbers of files.
    err_ << Fill(_("%1$s: %2$s done, %3$s refused, %4$s failed, %5$s skipped"),
                 {counted, done, refused, failed, skipped});
  } else {
    // TRANSLATORS: The summary of a run: %1$s is "1 file" or "3 files", the
    // others are numbers of files.
    err_ << Fill(_("%1$s: %2$s done, %3$s refused, %4$s failed, %5$s skipped, %6$s stopped"),
                 {counted, done, refused, failed, skipped, std::to_string(stopped_)});
  }
  err_ << '\n';
  // Each file refused or failed, with its reason; `more` tells how many
  // more there were than are named.
  auto list = [this](std::string_view what, std::string_view more, const std::vector<Named>& named,
                     std::size_t count) {
    for (const Named& n : named) err_ << "  " << Fill(what, {Printable(n.path), Printable(n.reason)}) << '\n';
    if (count > named.size()) err_ << "  " << Fill(more, {std::to_string(count - named.size())}) << '\n';
  };
  // TRANSLATORS: A line of the summary naming a file refused: %1$s is its
  // path, %2$s the reason.
  list(_("refused: %1$s: %2$s"),
       // TRANSLATORS: %s is a number of files refused besides those named.
       _("... and %s more refused"), refused_, refused_count_);
  // TRANSLATORS: A line of the summary naming a file that failed: %1$s is
  // its path, %2$s the reason.
  list(_("failed: %1$s: %2$s"),
       // TRANSLATORS: %s is a number of files failed besides those named.
       _("... and %s more failed"), failed_, failed_count_);
}

// ------------------------------------------ vexo encrypt/decrypt's batch

void FileJobCommand::RunOperand(BatchRun& run, const std::string& operand) {
  if (!recursive_ || FolderExists(operand) != 1) {
    run.AddFile(job_, operand);
    return;
  }
  WalkCalls calls;
  calls.open_files = true;
  calls.lengths = false;
  calls.file = [&](WalkedFile& file) {
    run.AddWalked(job_, file);
    return !batch_->StopAsked();
  };
  calls.skipped = [&](const std::string& path, WalkSkip why) { run.AddSkipped(path, why); };
  calls.unreadable = [&](const std::string& path) {
    run.AddFailed(path, Refusal{PromptId::kNotice, std::string(_("the folder cannot be read")),
                                std::string(_("this folder cannot be read; its files were left alone")),
                                BoxStyle::kOk, false});
  };
  WalkCounts counts;
  if (!WalkFolder(operand, job_, calls, counts) && counts.files == 0 && !batch_->StopAsked()) calls.unreadable(operand);
}

// What the bar counts towards: a walk ahead of the run, only for the bar.
void FileJobCommand::CountOperands(CliBatch& batch) const {
  const JobCode job = job_;
  WalkCounts counts;
  for (const std::string& operand : files_) {
    if (recursive_ && FolderExists(operand) == 1) {
      WalkFolder(operand, job, WalkCalls{}, counts);
    } else {
      ++counts.files;
      counts.bytes += std::max<std::int64_t>(0, FileLength64(operand));
    }
  }
  batch.progress().Expect(counts.files, counts.bytes);
}

}  // namespace vexo
