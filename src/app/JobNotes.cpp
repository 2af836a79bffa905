#include "app/JobNotes.h"

#include <system_error>

namespace vexo {

namespace {

// Names listed one a line; the rest are counted.
constexpr std::size_t kNamesListed = 10;

std::string NameList(const std::vector<std::string>& names, std::string_view separator) {
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kNamesListed; ++i) {
    if (i > 0) list += separator;
    list += names[i];
  }
  if (names.size() > kNamesListed)
    list += std::string(separator) + "and " + std::to_string(names.size() - kNamesListed) + " more";
  return list;
}

}  // namespace

JobMessage FailureMessage(const JobInput& input, const JobOutcome& outcome) {
  JobMessage message = FailureMessage(input, outcome.failure);
  // Every failure to make, write or name the output says the system's
  // reason after the program's words: a full disk, a file-size limit.
  const JobFailure f = outcome.failure;
  const bool writing = f == JobFailure::kHeaderOpen || f == JobFailure::kOpenResulting ||
                       f == JobFailure::kHeaderShort || f == JobFailure::kWriteBadHandle ||
                       f == JobFailure::kWriteOther || f == JobFailure::kRenameFailed;
  if (writing && outcome.system_error != 0)
    message.text += " (" + std::generic_category().message(outcome.system_error) + ")";
  return message;
}

JobMessage JobEndMessage(const JobInput& input, const JobOutcome& outcome) {
  JobMessage message = FailureMessage(input, outcome);
  if (outcome.leftovers.empty()) return message;
  std::string note =
      "Beside The RESULTING File Lie Unfinished Files Of The Same Name, Left By A Job That Was Cut Off Or Still "
      "Being Written By Another:\r\n" +
      NameList(outcome.leftovers, "\r\n") +
      "\r\nThey Were Left As They Are. Delete Them Once No Job Is Writing Them: They May Hold Part Of A File.";
  if (message.text.empty() && message.caption.empty()) return {note, std::string(kLeftoversCaption)};
  message.text += "\r\n\r\n" + note;
  return message;
}

std::string LeftoversLine(const JobOutcome& outcome) {
  if (outcome.leftovers.empty()) return {};
  return "note: unfinished files of this name lie beside it, left by a job that was cut off or is still "
         "running; they were left alone: " +
         NameList(outcome.leftovers, ", ");
}

}  // namespace vexo
