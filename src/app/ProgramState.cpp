/*
 * Implements ProgramState's locked accessors. The report setters, SetFinishedJob and
 * TakeReportCopy share report_mutex, so the UI thread's copy never interleaves with the worker's
 * writes. RaiseJob, TakeJobInput and WipeJobKeys share job_mutex around job_input.
 */
#include "app/ProgramState.h"

#include "base/FileHelpers.h"
#include "base/Secrets.h"

namespace vexo {

void ProgramState::SetStatus(std::string_view text) {
  std::lock_guard lock(report_mutex);
  status_text.Assign(text);
}

void ProgramState::SetJobMessage(std::string_view text, std::string_view caption) {
  std::lock_guard lock(report_mutex);
  job_message_text.Assign(text);
  job_message_caption.Assign(caption);
}

void ProgramState::SetJobProgress(std::int64_t done, std::int64_t total) {
  std::lock_guard lock(report_mutex);
  job_bytes_done = done;
  job_bytes_total = total;
}

void ProgramState::SetLastJobResult(JobResult result) {
  std::lock_guard lock(report_mutex);
  last_job_result = result;
}

void ProgramState::RaiseJob(JobCode code, const JobInput& input) {
  {
    std::lock_guard lock(job_mutex);
    // The previous input's key is wiped before the assignment replaces it, because assignment may
    // reuse the buffer without clearing its old bytes.
    WipeBytes(job_input.key_text.data(), job_input.key_text.size());
    job_input = input;
  }
  job_code.store(code, std::memory_order_release);
}

JobInput ProgramState::TakeJobInput() const {
  std::lock_guard lock(job_mutex);
  // The caller gets its own copy by value, which holds the key text too.
  return job_input;
}

void ProgramState::SetFinishedJob(const JobReport& report) {
  std::lock_guard lock(report_mutex);
  status_text.Assign(report.status_text);
  job_message_text.Assign(report.job_message_text);
  job_message_caption.Assign(report.job_message_caption);
  last_job_result = report.last_result;
  finished_job = report;
}

void ProgramState::WipeJobKeys() {
  // job_key_text is not guarded by job_mutex, so it is wiped before the lock is taken.
  WipeText(job_key_text);
  std::lock_guard lock(job_mutex);
  WipeBytes(job_input.key_text.data(), job_input.key_text.size());
  job_input.key_text.clear();
}

JobReport ProgramState::TakeReportCopy() const {
  std::lock_guard lock(report_mutex);
  // Starts from the last finished job, then overwrites its report fields with the live ones. This
  // way the status, message and progress are current even while another job runs.
  JobReport report = finished_job;
  report.status_text = status_text.str();
  report.job_message_text = job_message_text.str();
  report.job_message_caption = job_message_caption.str();
  report.bytes_done = job_bytes_done;
  report.bytes_total = job_bytes_total;
  report.last_result = last_job_result;
  return report;
}

}  // namespace vexo
