#include "cli/CliPrompt.h"

#include <ostream>


namespace vexo {

namespace {

bool IsYesNo(BoxStyle style) { return IsQuestion(style); }

bool IsYes(std::string_view answer) {
  while (!answer.empty() && answer.front() == ' ') answer.remove_prefix(1);
  while (!answer.empty() && answer.back() == ' ') answer.remove_suffix(1);
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

}  // namespace

namespace {

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

void AppendEscaped(std::string& out, char c) {
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto u = static_cast<unsigned char>(c);
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0x0F];
    }
  }
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (IsControl(c)) {
      AppendEscaped(out, c);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string TerminalLines(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back('\n');
    } else if (IsControl(text[i])) {
      AppendEscaped(lines, text[i]);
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

CliPrompt::CliPrompt(Console& console, bool force, Verbosity verbosity)
    : console_(console), force_(force), verbosity_(verbosity) {}

BoxResult CliPrompt::Ask(std::string_view question, std::string_view refusal) {
  if (force_) return BoxResult::kYes;
  std::ostream& err = console_.err();
  if (!console_.InIsTerminal()) {
    err << refusal << '\n';
    err.flush();
    return BoxResult::kNo;
  }
  err << question << " [y/N] ";
  err.flush();
  std::string answer;
  if (!console_.ReadLine(answer)) {
    err << '\n';
    return BoxResult::kNo;
  }
  return IsYes(answer) ? BoxResult::kYes : BoxResult::kNo;
}

BoxResult CliPrompt::Show(PromptId id, std::string_view text, std::string_view caption, BoxStyle style) {
  std::ostream& err = console_.err();
  const std::string subject = Printable(subject_);

  // The questions and messages that speak of buttons, in the terminal's words.
  switch (id) {
    case PromptId::kReplaceOutput:
    case PromptId::kReplaceSavedKey:
      return Ask(subject + " exists; replace it?", subject + " exists (use --force to replace it)");
    case PromptId::kDeleteSavedKey:
      return Ask("delete " + subject + "?", subject + " is kept (use --force to delete it)");
    case PromptId::kNoKey:
      err << "no key given: use -k NICK, --key-stdin, or run at a terminal to be asked\n";
      err.flush();
      return BoxResult::kOk;
    case PromptId::kDone:
      if (verbosity_ == Verbosity::kVerbose || (verbosity_ == Verbosity::kNormal && console_.ErrIsTerminal())) {
        err << FormatBox(caption, text) << '\n';
        err.flush();
      }
      return BoxResult::kOk;
    case PromptId::kNotice:
    case PromptId::kQuestion:
    case PromptId::kBusy:
    case PromptId::kSendUnprotected:
    case PromptId::kStopJobAndQuit:
      break;
  }
  if (!IsYesNo(style)) {
    err << FormatBox(caption, text) << '\n';
    err.flush();
    return BoxResult::kOk;
  }
  return Ask(FormatBox(caption, text) + "\nYes or No?",
             FormatBox(caption, text) + "\nAnswered No: standard input is not a terminal (--force answers Yes).");
}

}  // namespace vexo
