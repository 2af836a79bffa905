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

void ProgramState::RaiseJob(JobCode code) {
  {
    std::lock_guard lock(job_mutex);
    job_input.original_path = original_path.str();
    job_input.resulting_path = resulting_path.str();
    // Written over in place: the earlier job's key leaves no copy behind.
    WipeBytes(job_input.key_text.data(), job_input.key_text.size());
    job_input.key_text.assign(job_key_text.view());
    job_input.nickname = header_nickname.str();
    job_input.original_name = original_name.str();
    job_input.original_length = original_length;
    job_input.header_length = header_length;
    job_input.pad_length = pad_length;
    job_input.replace_existing = replace_resulting;
  }
  job_code.store(code, std::memory_order_release);
}

JobInput ProgramState::TakeJobInput() const {
  std::lock_guard lock(job_mutex);
  return job_input;
}

void ProgramState::WipeJobKeys() {
  WipeText(job_key_text);
  std::lock_guard lock(job_mutex);
  WipeBytes(job_input.key_text.data(), job_input.key_text.size());
  job_input.key_text.clear();
}

JobReport ProgramState::TakeReportCopy() const {
  std::lock_guard lock(report_mutex);
  return JobReport{status_text.str(), job_message_text.str(), job_message_caption.str(),
                   job_bytes_done,    job_bytes_total,       last_job_result};
}

}  // namespace vexo
