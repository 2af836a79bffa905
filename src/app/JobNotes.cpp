#include "app/JobNotes.h"

#include <system_error>

#include "base/Translate.h"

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
  if (names.size() > kNamesListed) {
    list.append(separator);
    // TRANSLATORS: the end of a list of file names cut short; %s is how many more there are.
    list.append(Fill(_("and %s more"), {std::to_string(names.size() - kNamesListed)}));
  }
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
      Fill(_(
               // TRANSLATORS: %s is a list of file names, one a line; \r\n is a line break.
               "Beside The RESULTING File Lie Unfinished Files Of The Same Name, Left By A Job That Was Cut Off Or "
               "Still Being Written By Another:\r\n%s\r\nThey Were Left As They Are. Delete Them Once No Job Is "
               "Writing Them: They May Hold Part Of A File."),
           {NameList(outcome.leftovers, "\r\n")});
  if (message.text.empty() && message.caption.empty()) return {note, std::string(Tr(kLeftoversCaption))};
  message.text += "\r\n\r\n" + note;
  return message;
}

std::string LeftoversLine(const JobOutcome& outcome) {
  if (outcome.leftovers.empty()) return {};
  return Fill(_(
                  // TRANSLATORS: a line of the command-line program, after "PATH: "; %s is a list of file
                  // names separated by ", ".
                  "note: unfinished files of this name lie beside it, left by a job that was cut off or is still "
                  "running; they were left alone: %s"),
              {NameList(outcome.leftovers, ", ")});
}

}  // namespace vexo
