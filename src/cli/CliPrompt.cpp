#include "cli/CliPrompt.h"

#include <ostream>

namespace vexo {

namespace {

bool IsYesNo(BoxStyle style) { return style == BoxStyle::kYesNo || style == BoxStyle::kYesNoExclamationDefaultNo; }

bool IsYes(std::string_view answer) {
  while (!answer.empty() && answer.front() == ' ') answer.remove_prefix(1);
  while (!answer.empty() && answer.back() == ' ') answer.remove_suffix(1);
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

}  // namespace

std::string TerminalLines(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back('\n');
    } else {
      lines.push_back(text[i]);
    }
  }
  return lines;
}

std::string FormatBox(std::string_view caption, std::string_view text) {
  const std::string c = TerminalLines(caption);
  const std::string t = TerminalLines(text);
  if (c.empty()) return t;
  if (t.empty()) return c;
  const std::size_t last = c.find_last_not_of(' ');
  if (last != std::string::npos && c[last] == ':') {
    return last + 1 < c.size() ? c + t : c + " " + t;
  }
  return c + ": " + t;
}

CliPrompt::CliPrompt(Console& console, bool force) : console_(console), force_(force) {}

BoxResult CliPrompt::MessageBox(std::string_view text, std::string_view caption, BoxStyle style) {
  captions_.emplace_back(caption);
  if (!IsYesNo(style)) {
    console_.err() << FormatBox(caption, text) << '\n';
    console_.err().flush();
    return BoxResult::kOk;
  }
  if (force_) return BoxResult::kYes;

  std::ostream& err = console_.err();
  err << FormatBox(caption, text) << '\n';
  if (!console_.InIsTerminal()) {
    err << "Answered No: standard input is not a terminal (--force answers Yes).\n";
    err.flush();
    return BoxResult::kNo;
  }
  err << "Yes or No? [y/N] ";
  err.flush();
  std::string answer;
  if (!console_.ReadLine(answer)) {
    err << '\n';
    return BoxResult::kNo;
  }
  return IsYes(answer) ? BoxResult::kYes : BoxResult::kNo;
}

}  // namespace vexo
