// What the end of a job tells besides its outcome line: the system's reason
// when RESULTING could not be made, and the older unfinished files of the
// same name that the job found beside it.
#pragma once

#include <string>

#include "app/JobReport.h"
#include "base/Translate.h"
#include "container/FileJob.h"

namespace vexo {

// FailureMessage of the outcome's failure; when RESULTING could not be
// created the system's reason follows the text, as in
// "Can't Open File: /x/out.txt (Permission denied)".
JobMessage FailureMessage(const JobInput& input, const JobOutcome& outcome);

// The window's box after a job: the failure's message, and the note on
// unfinished files (after the failure's text, or alone under its own
// caption when the job did not fail).
inline constexpr std::string_view kLeftoversCaption = N_("Unfinished Files Found");  // Tr where shown
JobMessage JobEndMessage(const JobInput& input, const JobOutcome& outcome);

// vexo's line on the unfinished files, without the leading "NAME: "; empty
// when there were none.
std::string LeftoversLine(const JobOutcome& outcome);

}  // namespace vexo
