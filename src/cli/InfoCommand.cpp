#include "cli/InfoCommand.h"

#include <sys/stat.h>

#include <ostream>

#include "cli/CliPrompt.h"
#include "base/FileHelpers.h"
#include "app/InfoReport.h"

namespace vexo {

std::string InfoCommand::Help() const {
  return "Usage: vexo info FILE\n"
         "\n"
         "Lists the header of an encrypted file (.vxo) or a key file the way VexoSafe's\n"
         "Info report does: the file's length, then the header's fields from\n"
         "header_length= to enc_time=, one per line. A file without such a header is\n"
         "said to have none (exit code 0). Nothing is decrypted and no key is needed.\n"
         "\n"
         "Exit codes: 0 listed (or no header), 1 the file cannot be read, 2 usage.\n";
}

int InfoCommand::Parse(const std::vector<std::string>& args, std::string& error) {
  ParsedArgs parsed;
  int code = kExitOk;
  if (!TakeOptions(args, {}, parsed, error, code)) return code;
  if (parsed.operands.size() != 1) {
    error = parsed.operands.empty() ? "no file named" : "one file only";
    return kExitUsage;
  }
  path_ = parsed.operands.front();
  return kExitOk;
}

int InfoCommand::Execute() {
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || FileExists(path_, "") != 1) {
    console().err() << Printable(path_) << ": cannot be read as a file\n";
    return kExitFileFailed;
  }
  const std::string section = InfoHeaderSection(path_);
  if (section.empty()) {
    console().out() << Printable(path_) << ": no header: not an encrypted file nor a key file\n";
    return kExitOk;
  }
  // The section opens with an empty line, which stands between it and the
  // rest of the report; alone it is not needed.
  // Every header field is escaped on the way (TerminalLines): a field can
  // hold anything the file's maker put there.
  std::string lines = TerminalLines(section);
  if (!lines.empty() && lines.front() == '\n') lines.erase(0, 1);
  // The report's first line is about the file itself, here the .vxo.
  constexpr std::string_view kReportLength = "Length Of Designated ORIGINAL File =";
  if (lines.rfind(kReportLength, 0) == 0) lines.replace(0, kReportLength.size(), "Length of this file = ");
  console().out() << lines;
  return kExitOk;
}

}  // namespace vexo
