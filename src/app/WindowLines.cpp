#include "app/WindowLines.h"

#include "base/FileHelpers.h"
#include "base/Translate.h"
#include "container/FileHeader.h"

namespace vexo {

std::string KeyInForceText(std::string_view key_text, std::string_view key_file) {
  if (key_text.empty()) return std::string(_("No Key In Force"));
  // TRANSLATORS: %s is the name of the key file, e.g. "home.key".
  if (!key_file.empty()) return Fill(_("Key In Force: %s"), {key_file});
  // TRANSLATORS: a key typed by hand; %s is its length in bits.
  return Fill(_("Key In Force: Typed (%s Bits)"), {std::to_string(8 * key_text.size())});
}

std::string ReadableSize(std::int64_t bytes) {
  if (bytes < 0) bytes = 0;
  if (bytes < 1000) {
    // TRANSLATORS: a length; %s is a whole number of bytes.
    return Fill(NTr("%s Byte", "%s Bytes", static_cast<unsigned long>(bytes)), {std::to_string(bytes)});
  }
  const double b = static_cast<double>(bytes);
  // TRANSLATORS: a length in kilobytes (1000 bytes); %s is a number like "2.4".
  if (b < 1e6) return Fill(_("%s KB"), {LocalNumber(b / 1e3, 1)});
  // TRANSLATORS: a length in megabytes (1000000 bytes); %s is a number like "13.1".
  if (b < 1e9) return Fill(_("%s MB"), {LocalNumber(b / 1e6, 1)});
  // TRANSLATORS: a length in gigabytes (1000000000 bytes); %s is a number like "2.00".
  return Fill(_("%s GB"), {LocalNumber(b / 1e9, 2)});
}

std::string ResultLine(const JobReport& report) {
  if (report.job == kNoJob || report.last_result != JobResult::kOk || report.resulting_path.empty()) return {};
  const std::string& path = report.resulting_path;
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::int64_t length = FileLength64(path);
  if (length < 0) return name;
  return name + " (" + ReadableSize(length) + ")";
}

bool KeyUncheckableFile(std::string_view path) {
  ParsedHeader header;
  if (ReadFileHeader(path, header) != HeaderReadResult::kOk || header.header_length <= 0) return false;
  const std::int64_t length = FileLength64(path);
  return header.pad_length == 0 || length <= static_cast<std::int64_t>(header.header_length);
}

std::string ProgramFailureText(std::string_view program, std::optional<int> exit_status) {
  // TRANSLATORS: %s is the name of a program of the desktop, e.g. "xdg-open".
  if (!exit_status) return Fill(_("%s Could Not Be Started."), {program});
  // The exit statuses every xdg tool documents.
  std::string_view why;
  if (program.starts_with("xdg-")) {
    switch (*exit_status) {
      case 1: why = _("Error In Its Command Line"); break;
      case 2: why = _("A File It Was Given Does Not Exist"); break;
      case 3: why = _("A Program It Needs Could Not Be Found"); break;
      case 4: why = _("The Action Failed"); break;
      case 5: why = _("No Permission To Read A File It Was Given"); break;
      default: break;
    }
  }
  const std::string status = std::to_string(*exit_status);
  if (why.empty()) {
    // TRANSLATORS: %1$s is the name of a program, %2$s its exit status (a number).
    return Fill(_("%1$s Failed (Exit Status %2$s)."), {program, status});
  }
  // TRANSLATORS: %1$s is the name of a program, %2$s why it failed ("The Action Failed"), %3$s its exit status.
  return Fill(_("%1$s Failed: %2$s (Exit Status %3$s)."), {program, why, status});
}

}  // namespace vexo
