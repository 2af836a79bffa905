#include "cli/InfoCommand.h"

#include <sys/stat.h>

#include <ostream>

#include "cli/CliPrompt.h"
#include "base/FileHelpers.h"
#include "app/InfoReport.h"
#include "base/Translate.h"

namespace vexo {

std::string InfoCommand::Help() const {
  std::string help;
  // TRANSLATORS: "vexo info" is the command and stays as it is; FILE names
  // what goes there.
  help.append(_("Usage: vexo info FILE\n"));
  help += "\n";
  // TRANSLATORS: .vxo, header_length= and enc_time= are written in the files
  // and stay as they are; Info is the name of a button of the window.
  help.append(_("Lists the header of an encrypted file (.vxo) or a key file the way VexoSafe's\n"
                "Info report does: the file's length, then the header's fields from\n"
                "header_length= to enc_time=, one per line. A file without such a header is\n"
                "said to have none (exit code 0). Nothing is decrypted and no key is needed.\n"));
  help += "\n";
  help.append(_("Exit codes: 0 listed (or no header), 1 the file cannot be read, 2 usage.\n"));
  return help;
}

int InfoCommand::Parse(const std::vector<std::string>& args, std::string& error) {
  ParsedArgs parsed;
  int code = kExitOk;
  if (!TakeOptions(args, {}, parsed, error, code)) return code;
  if (parsed.operands.size() != 1) {
    error = parsed.operands.empty() ? _("no file named") : _("one file only");
    return kExitUsage;
  }
  path_ = parsed.operands.front();
  return kExitOk;
}

int InfoCommand::Execute() {
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || FileExists(path_, "") != 1) {
    console().err() << Printable(path_) << ": " << _("cannot be read as a file") << '\n';
    return kExitFileFailed;
  }
  const std::string section = InfoHeaderSection(path_);
  if (section.empty()) {
    console().out() << Printable(path_) << ": " << _("no header: not an encrypted file nor a key file") << '\n';
    return kExitOk;
  }
  // The section opens with an empty line, which stands between it and the
  // rest of the report; alone it is not needed.
  // Every header field is escaped on the way (TerminalLines): a field can
  // hold anything the file's maker put there.
  std::string lines = TerminalLines(section);
  if (!lines.empty() && lines.front() == '\n') lines.erase(0, 1);
  // The section's first line is the length of the file (of the ORIGINAL
  // file, in the report's words): here it is said of the file itself, by
  // its place, whatever the language of its words.
  const std::size_t first_end = lines.find('\n');
  // TRANSLATORS: %s is the length of the file in bytes.
  const std::string length_line = Fill(_("Length of this file = %s"), {std::to_string(st.st_size)});
  lines.replace(0, first_end == std::string::npos ? lines.size() : first_end, length_line);
  console().out() << lines;
  return kExitOk;
}

}  // namespace vexo
