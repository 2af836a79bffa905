#include "cli/CliPrompt.h"

#include <ostream>

#include "base/Translate.h"

namespace vexo {

namespace {

bool IsYesNo(BoxStyle style) { return IsQuestion(style); }

std::string AsciiUpper(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string AsciiCapitalised(std::string_view word) {
  std::string capitalised(word);
  if (!capitalised.empty() && capitalised[0] >= 'a' && capitalised[0] <= 'z')
    capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
  return capitalised;
}

// Whether the answer is one of the '|'-separated words, as written, in
// capitals or with a capital first letter.
bool IsOneOfWords(std::string_view answer, std::string_view words) {
  while (!words.empty()) {
    const std::size_t bar = words.find('|');
    const std::string_view word = words.substr(0, bar);
    if (!word.empty() && (answer == word || answer == AsciiUpper(word) || answer == AsciiCapitalised(word)))
      return true;
    if (bar == std::string_view::npos) break;
    words.remove_prefix(bar + 1);
  }
  return false;
}

// Yes is y or yes (y, Y, yes, Yes, YES), in English always, and the words of
// the user's language for yes besides.
bool IsYes(std::string_view answer) {
  while (!answer.empty() && answer.front() == ' ') answer.remove_prefix(1);
  while (!answer.empty() && answer.back() == ' ') answer.remove_suffix(1);
  constexpr std::string_view kEnglishYes = "y|yes";
  if (IsOneOfWords(answer, kEnglishYes)) return true;
  // TRANSLATORS: The answers taken as Yes to a question on the terminal,
  // in small letters and separated by '|': the short one first, then the
  // word. Each is also taken in capitals and with a capital first letter;
  // the English y and yes are always taken too. The short answer must be
  // the letter shown for Yes in "[y/N]".
  return IsOneOfWords(answer, _("y|yes"));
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
  // TRANSLATORS: Follows a question on the terminal: the answer for Yes (the
  // short answer of "y|yes"), and N for No, which anything else means.
  err << question << ' ' << _("[y/N]") << ' ';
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
      // TRANSLATORS: %s is a file's path, or "the key saved as NICK".
      return Ask(Fill(_("%s exists; replace it?"), {subject}),
                 // TRANSLATORS: %s is a file's path, or "the key saved as NICK";
                 // --force is an option and stays as it is.
                 Fill(_("%s exists (use --force to replace it)"), {subject}));
    case PromptId::kDeleteSavedKey:
      // TRANSLATORS: %s is "the key saved as NICK".
      return Ask(Fill(_("delete %s?"), {subject}),
                 // TRANSLATORS: %s is "the key saved as NICK"; --force is an
                 // option and stays as it is.
                 Fill(_("%s is kept (use --force to delete it)"), {subject}));
    case PromptId::kNoKey:
      // TRANSLATORS: -k NICK and --key-stdin are options and stay as they are.
      err << _("no key given: use -k NICK, --key-stdin, or run at a terminal to be asked") << '\n';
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
  const std::string box = FormatBox(caption, text);
  return Ask(box + "\n" + std::string(_("Yes or No?")),
             // TRANSLATORS: --force is an option and stays as it is.
             box + "\n" + std::string(_("Answered No: standard input is not a terminal (--force answers Yes).")));
}

}  // namespace vexo
