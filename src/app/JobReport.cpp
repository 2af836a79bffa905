#include "app/JobReport.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "app/JobNotes.h"
#include "app/RequestCycle.h"

namespace vexo {

namespace {

constexpr std::string_view kProgressPrefix = "Bytes Processed = ";
constexpr std::string_view kEncryptDonePrefix = "Encryption Completed.  Bytes Processed = ";
constexpr std::string_view kDecryptDonePrefix = "Decryption Completed.   Bytes Processed = ";

// Where a failure message takes its path from.
enum class PathUse {
  kNone,              // no message box at all
  kOriginalInText,    // text + ORIGINAL path
  kResultingInText,   // text + RESULTING path
  kResultingCaption,  // the text as is, the RESULTING path as caption
  kSameFile,          // the same-file message
};

struct FailureText {
  JobFailure failure;
  std::string_view text;
  std::string_view caption;
  PathUse path;
};

// Every message box a job can leave for OnJobDone.
constexpr std::array<FailureText, 15> kFailureTexts{{
    {JobFailure::kNone, "", "", PathUse::kNone},
    {JobFailure::kHeaderOpen, "Can't Open File. File Or Directory May Not Exist.", "", PathUse::kResultingCaption},
    {JobFailure::kHeaderShort, "Problem Writing To File.", "", PathUse::kResultingCaption},
    {JobFailure::kOpenOriginal, "Can't Open File: ", "Problem Opening ORIGINAL File", PathUse::kOriginalInText},
    {JobFailure::kOpenResulting, "Can't Open File: ", "Problem Opening RESULTING File", PathUse::kResultingInText},
    {JobFailure::kRead, "Can't Read File: ", "Problem Reading ORIGINAL File", PathUse::kOriginalInText},
    {JobFailure::kDamaged, "ORIGINAL File: ", "File Appears Damaged, Not Correct Length.", PathUse::kOriginalInText},
    {JobFailure::kWriteBadHandle, "File Handle Invalid or File Not Open For Writing: ",
     "Problem Writing RESULTING File", PathUse::kResultingInText},
    {JobFailure::kWriteOther, "Insufficient Disk Space For Writing: ", "Problem Writing RESULTING File",
     PathUse::kResultingInText},
    {JobFailure::kRenameFailed, "Can't Give The Finished File Its Name: ", "Problem Writing RESULTING File",
     PathUse::kResultingInText},
    {JobFailure::kResultingAppeared,
     "A File Of This Name Appeared While The Job Ran. It Was Kept And Nothing Was Written: ",
     kExistsCaption, PathUse::kResultingInText},
    {JobFailure::kOriginalChanged, "ORIGINAL File: ", kOriginalChangedCaption, PathUse::kOriginalInText},
    {JobFailure::kWrongKey, "The Key In Force Does Not Fit This File: ", "Wrong Key", PathUse::kOriginalInText},
    {JobFailure::kSameFile, "", kSameFileCaption, PathUse::kSameFile},
    {JobFailure::kStopped, "", "", PathUse::kNone},
}};

}  // namespace

void ReportingListener::OnJobProgress(std::int64_t done, std::int64_t total) {
  state_.SetJobProgress(done, total);
  state_.SetStatus(ProgressStatus(done));
  listener_.OnJobReport();
}

std::string ProgressStatus(std::int64_t bytes_done) { return std::string(kProgressPrefix) + std::to_string(bytes_done); }

int ProgressPercent(std::int64_t done, std::int64_t total) {
  if (total <= 0 || done <= 0) return 0;
  if (done >= total) return 100;
  return static_cast<int>(done * 100 / total);
}

std::string BatchProgressText(std::size_t files_done, std::size_t files, std::int64_t done, std::int64_t total,
                              double seconds) {
  std::string text = std::to_string(files_done) + " Of " + std::to_string(files) + " Files";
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
  char speed[32];
  if (rate >= 1e9)
    std::snprintf(speed, sizeof speed, "%.2f GB/s", rate / 1e9);
  else if (rate >= 1e6)
    std::snprintf(speed, sizeof speed, "%.1f MB/s", rate / 1e6);
  else if (rate >= 1e3)
    std::snprintf(speed, sizeof speed, "%.0f KB/s", rate / 1e3);
  else
    std::snprintf(speed, sizeof speed, "%.0f B/s", rate);
  std::string text(speed);
  if (total <= done) return text;
  const double left = static_cast<double>(total - done) / rate;
  if (left < 1.0) return text + "   Less Than A Second Left";
  if (left < 90.0) {
    const long s = std::lround(left);
    return text + "   About " + std::to_string(s) + (s == 1 ? " Second Left" : " Seconds Left");
  }
  const long m = std::lround(left / 60.0);
  return text + "   About " + std::to_string(m) + " Minutes Left";
}

std::string OutcomeStatus(JobCode code, const JobOutcome& outcome) {
  const bool encrypt = code == kEncryptJob;
  if (outcome.failure != JobFailure::kNone)
    return std::string(encrypt ? kEncryptNotCompletedStatus : kDecryptNotCompletedStatus);
  return std::string(encrypt ? kEncryptDonePrefix : kDecryptDonePrefix) + std::to_string(outcome.bytes_done);
}

JobMessage FailureMessage(const JobInput& input, JobFailure failure) {
  for (const FailureText& f : kFailureTexts) {
    if (f.failure != failure) continue;
    switch (f.path) {
      case PathUse::kNone:
        return {};
      case PathUse::kOriginalInText:
        return {std::string(f.text) + input.original_path, std::string(f.caption)};
      case PathUse::kResultingInText:
        return {std::string(f.text) + input.resulting_path, std::string(f.caption)};
      case PathUse::kResultingCaption:
        return {std::string(f.text), input.resulting_path};
      case PathUse::kSameFile:
        return {SameFileText(input.original_path, input.resulting_path), std::string(f.caption)};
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
