#include "app/JobReport.h"

#include <array>
#include <cmath>
#include <string_view>

#include "app/JobNotes.h"
#include "app/RequestCycle.h"
#include "base/Translate.h"

namespace vexo {

namespace {

// Where a failure message takes its path from.
enum class PathUse {
  kNone,              // no message box at all
  kOriginalInText,    // the text, its %s the ORIGINAL path
  kResultingInText,   // the text, its %s the RESULTING path
  kResultingCaption,  // the text as is, the RESULTING path as caption
  kSameFile,          // the same-file message
};

struct FailureText {
  JobFailure failure;
  std::string_view text;
  std::string_view caption;
  PathUse path;
};

// Every message box a job can leave for OnJobDone, in English; %s in a text
// is the file's path.
constexpr std::array<FailureText, 15> kFailureTexts{{
    {JobFailure::kNone, "", "", PathUse::kNone},
    {JobFailure::kHeaderOpen, N_("Can't Open File. File Or Directory May Not Exist."), "",
     PathUse::kResultingCaption},
    {JobFailure::kHeaderShort, N_("Problem Writing To File."), "", PathUse::kResultingCaption},
    // TRANSLATORS: %s is a file's path.
    {JobFailure::kOpenOriginal, N_("Can't Open File: %s"), N_("Problem Opening ORIGINAL File"),
     PathUse::kOriginalInText},
    {JobFailure::kOpenResulting, N_("Can't Open File: %s"), N_("Problem Opening RESULTING File"),
     PathUse::kResultingInText},
    // TRANSLATORS: %s is a file's path.
    {JobFailure::kRead, N_("Can't Read File: %s"), N_("Problem Reading ORIGINAL File"), PathUse::kOriginalInText},
    // TRANSLATORS: %s is the ORIGINAL file's path.
    {JobFailure::kDamaged, N_("ORIGINAL File: %s"), N_("File Appears Damaged, Not Correct Length."),
     PathUse::kOriginalInText},
    // TRANSLATORS: %s is the RESULTING file's path.
    {JobFailure::kWriteBadHandle, N_("File Handle Invalid or File Not Open For Writing: %s"),
     N_("Problem Writing RESULTING File"), PathUse::kResultingInText},
    // TRANSLATORS: %s is the RESULTING file's path.
    {JobFailure::kWriteOther, N_("Insufficient Disk Space For Writing: %s"), N_("Problem Writing RESULTING File"),
     PathUse::kResultingInText},
    // TRANSLATORS: %s is the RESULTING file's path.
    {JobFailure::kRenameFailed, N_("Can't Give The Finished File Its Name: %s"),
     N_("Problem Writing RESULTING File"), PathUse::kResultingInText},
    {JobFailure::kResultingAppeared,
     // TRANSLATORS: %s is the RESULTING file's path.
     N_("A File Of This Name Appeared While The Job Ran. It Was Kept And Nothing Was Written: %s"),
     kExistsCaption, PathUse::kResultingInText},
    {JobFailure::kOriginalChanged, N_("ORIGINAL File: %s"), kOriginalChangedCaption, PathUse::kOriginalInText},
    // TRANSLATORS: %s is the path of the file to decrypt.
    {JobFailure::kWrongKey, N_("The Key In Force Does Not Fit This File: %s"), N_("Wrong Key"),
     PathUse::kOriginalInText},
    {JobFailure::kSameFile, "", kSameFileCaption, PathUse::kSameFile},
    {JobFailure::kStopped, "", "", PathUse::kNone},
}};

}  // namespace

void ReportingListener::OnJobProgress(std::int64_t done, std::int64_t total) {
  state_.SetJobProgress(done, total);
  state_.SetStatus(ProgressStatus(done));
  listener_.OnJobReport();
}

std::string ProgressStatus(std::int64_t bytes_done) {
  // TRANSLATORS: the status line while a job runs; %s is a number of bytes.
  return Fill(_("Bytes Processed = %s"), {std::to_string(bytes_done)});
}

int ProgressPercent(std::int64_t done, std::int64_t total) {
  if (total <= 0 || done <= 0) return 0;
  if (done >= total) return 100;
  return static_cast<int>(done * 100 / total);
}

std::string BatchProgressText(std::size_t files_done, std::size_t files, std::int64_t done, std::int64_t total,
                              double seconds) {
  // TRANSLATORS: progress of a batch: %1$s files done of %2$s in all.
  std::string text = Fill(_("%1$s Of %2$s Files"), {std::to_string(files_done), std::to_string(files)});
  // A few small files first say nothing of the speed the large ones after
  // them will go at: the speed, and the time left to the bytes still to
  // do, wait for the first megabyte or half second.
  constexpr std::int64_t kFirstBytes = 1'000'000;
  constexpr double kFirstSeconds = 0.5;
  if (done < kFirstBytes && seconds < kFirstSeconds) return text;
  const std::string rate = ProgressRateText(done, total, seconds);
  if (!rate.empty()) text += "   " + rate;
  return text;
}

std::string ProgressRateText(std::int64_t done, std::int64_t total, double seconds) {
  if (seconds < 0.1 || done <= 0) return {};
  const double rate = static_cast<double>(done) / seconds;  // bytes a second
  std::string text;
  // TRANSLATORS: a speed; %s is a number like "2.41", in gigabytes (1000000000 bytes) a second.
  if (rate >= 1e9) text = Fill(_("%s GB/s"), {LocalNumber(rate / 1e9, 2)});
  // TRANSLATORS: a speed; %s is a number like "118.4", in megabytes (1000000 bytes) a second.
  else if (rate >= 1e6) text = Fill(_("%s MB/s"), {LocalNumber(rate / 1e6, 1)});
  // TRANSLATORS: a speed; %s is a whole number of kilobytes (1000 bytes) a second.
  else if (rate >= 1e3) text = Fill(_("%s KB/s"), {LocalNumber(rate / 1e3, 0)});
  // TRANSLATORS: a speed; %s is a whole number of bytes a second.
  else text = Fill(_("%s B/s"), {LocalNumber(rate, 0)});
  if (total <= done) return text;
  // The time left stands after the speed, three spaces apart.
  text += "   ";
  const double left = static_cast<double>(total - done) / rate;
  if (left < 1.0) return text.append(_("Less Than A Second Left"));
  if (left < 90.0) {
    const long s = std::lround(left);
    // TRANSLATORS: the time a running job still needs; %s is a number of seconds.
    return text + Fill(NTr("About %s Second Left", "About %s Seconds Left", static_cast<unsigned long>(s)),
                       {std::to_string(s)});
  }
  const long m = std::lround(left / 60.0);
  // TRANSLATORS: the time a running job still needs; %s is a number of minutes, never less than 2.
  return text + Fill(_("About %s Minutes Left"), {std::to_string(m)});
}

std::string OutcomeStatus(JobCode code, const JobOutcome& outcome) {
  const bool encrypt = code == kEncryptJob;
  if (outcome.failure != JobFailure::kNone)
    return std::string(Tr(encrypt ? kEncryptNotCompletedStatus : kDecryptNotCompletedStatus));
  const std::string bytes = std::to_string(outcome.bytes_done);
  // TRANSLATORS: the status line after a job; %s is a number of bytes.
  if (encrypt) return Fill(_("Encryption Completed.  Bytes Processed = %s"), {bytes});
  // TRANSLATORS: the status line after a job; %s is a number of bytes.
  return Fill(_("Decryption Completed.   Bytes Processed = %s"), {bytes});
}

JobMessage FailureMessage(const JobInput& input, JobFailure failure) {
  for (const FailureText& f : kFailureTexts) {
    if (f.failure != failure) continue;
    switch (f.path) {
      case PathUse::kNone:
        return {};
      case PathUse::kOriginalInText:
        return {Fill(Tr(f.text), {input.original_path}), std::string(Tr(f.caption))};
      case PathUse::kResultingInText:
        return {Fill(Tr(f.text), {input.resulting_path}), std::string(Tr(f.caption))};
      case PathUse::kResultingCaption:
        return {std::string(Tr(f.text)), input.resulting_path};
      case PathUse::kSameFile:
        return {SameFileText(input.original_path, input.resulting_path), std::string(Tr(f.caption))};
    }
  }
  return {};
}

JobOutcome RunJobOutcome(JobCode code, const JobInput& input, JobListener& progress, const Clock& clock,
                         const std::atomic<bool>* stop, const JobIo& io) {
  return code == kEncryptJob ? RunEncryptJob(input, progress, clock, stop, io)
                             : RunDecryptJob(input, progress, stop, io);
}

JobReport RunJob(JobCode code, const JobInput& input, JobListener& progress, const Clock& clock,
                 const std::atomic<bool>* stop, const JobIo& io) {
  return MakeJobReport(code, input, RunJobOutcome(code, input, progress, clock, stop, io));
}

JobReport MakeJobReport(JobCode code, const JobInput& input, const JobOutcome& outcome) {
  JobReport report;
  report.job = code;
  report.original_path = input.original_path;
  report.resulting_path = input.resulting_path;
  report.failure = outcome.failure;
  report.last_result = outcome.result();
  report.bytes_done = outcome.bytes_done;
  report.status_text = OutcomeStatus(code, outcome);
  report.outcome = outcome;
  // The window's box: the failure with the system's reason, and any older
  // unfinished files found beside RESULTING.
  const JobMessage message = JobEndMessage(input, outcome);
  report.job_message_text = message.text;
  report.job_message_caption = message.caption;
  report.to_descriptor = input.output_fd >= 0;
  report.key_unchecked = code == kDecryptJob && report.last_result == JobResult::kOk &&
                         (input.pad_length == 0 || outcome.bytes_done == 0);
  return report;
}

void RunWindowJob(ProgramState& state, JobReportListener& listener, const std::function<void(JobListener&)>& run) {
  state.SetJobMessage("", "");
  state.SetJobProgress(0, 0);
  ReportingListener progress(state, listener);
  run(progress);
  state.job_running.store(false, std::memory_order_release);
  listener.OnJobReport();
}

JobResult RunReportedJob(JobCode code, const JobInput& input, ProgramState& state, JobReportListener& listener,
                         const Clock& clock, const std::atomic<bool>* stop, const JobIo& io) {
  JobResult result = JobResult::kOk;
  RunWindowJob(state, listener, [&](JobListener& progress) {
    const JobReport report = RunJob(code, input, progress, clock, stop, io);
    state.SetFinishedJob(report);
    result = report.last_result;
  });
  return result;
}

JobCode TakeJob(ProgramState& state, JobInput& input) {
  if (state.job_code.load(std::memory_order_acquire) == kNoJob) return kNoJob;
  state.job_running.store(true, std::memory_order_seq_cst);
  const std::int32_t code = state.job_code.exchange(kNoJob, std::memory_order_acq_rel);
  if (code != kEncryptJob && code != kDecryptJob) {
    state.job_running.store(false, std::memory_order_release);
    return kNoJob;
  }
  input = state.TakeJobInput();
  state.WipeJobKeys();
  return static_cast<JobCode>(code);
}

}  // namespace vexo
