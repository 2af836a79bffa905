/*
 * Sets and copies the three report texts under report_mutex, so the UI thread never reads one
 * while the worker writes it.
 */
#include "core/ProgramState.h"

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

// Copies out plain strings while locked, so the caller reads them after the lock is released.
JobReport ProgramState::TakeReportCopy() const {
  std::lock_guard lock(report_mutex);
  return JobReport{status_text.str(), job_message_text.str(), job_message_caption.str()};
}

}  // namespace vexo
