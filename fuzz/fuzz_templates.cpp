// The command templates: switches expansion, the direct run of Action 1 and
// the e-mail client, and the batch line. The batch line is checked against
// what it promises: cut into words the way a shell does, it must give the
// words of the template with each path standing whole, as plain bytes,
// inside the word its placeholder was written in.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "actions/SafeCommand.h"
#include "actions/Templates.h"

namespace {

using vexo::FixedText;
using vexo::fuzz::Check;

struct Substitution {
  std::string_view placeholder;
  std::string_view value;
};

// The words of a line after quote removal, for the part of the shell
// language the checks use: blanks separate words, '\' and both kinds of
// quotes quote, '#' at the start of a word comments out the rest of the
// line, and nothing is expanded ('$' and the rest are kept as they stand).
// An open quote runs to the end. With `subs`, a placeholder anywhere outside
// a comment puts its value into the current word unchanged; a '\' right
// before it outside quotes escapes its '[' and goes, as in the shell.
std::vector<std::string> ShellWords(std::string_view text, std::span<const Substitution> subs = {}) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  enum class Quote { kNone, kSingle, kDouble } quote = Quote::kNone;
  auto substitution_at = [&](std::size_t i) -> const Substitution* {
    for (const Substitution& s : subs) {
      if (text.substr(i).starts_with(s.placeholder)) return &s;
    }
    return nullptr;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (const Substitution* s = substitution_at(i)) {
      word += s->value;
      in_word = true;
      i += s->placeholder.size();
      continue;
    }
    const char c = text[i];
    const bool has_next = i + 1 < text.size();
    const char next = has_next ? text[i + 1] : '\0';
    switch (quote) {
      case Quote::kSingle:
        if (c == '\'')
          quote = Quote::kNone;
        else
          word += c;
        ++i;
        break;
      case Quote::kDouble:
        if (c == '"') {
          quote = Quote::kNone;
          ++i;
        } else if (c == '\\' && has_next && std::string_view("$`\"\\\n").find(next) != std::string_view::npos) {
          if (next != '\n') word += next;
          i += 2;
        } else {
          word += c;
          ++i;
        }
        break;
      case Quote::kNone:
        if (c == ' ' || c == '\t' || c == '\n') {
          if (in_word) words.push_back(word);
          word.clear();
          in_word = false;
          ++i;
        } else if (c == '#' && !in_word) {
          while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '\'' || c == '"') {
          quote = c == '\'' ? Quote::kSingle : Quote::kDouble;
          in_word = true;
          ++i;
        } else if (c == '\\' && has_next) {
          if (substitution_at(i + 1) != nullptr) {
            ++i;
          } else if (next == '\n') {
            i += 2;
          } else {
            word += next;
            in_word = true;
            i += 2;
          }
        } else {
          word += c;
          in_word = true;
          ++i;
        }
        break;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::string ReplaceAll(std::string_view text, std::string_view placeholder, std::string_view value) {
  if (placeholder.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, from)) {
    out.append(text.substr(from, at - from)).append(value);
    from = at + placeholder.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string_view TrimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

void CheckExpansion(std::string_view switches, std::string_view original, std::string_view resulting,
                    std::string_view placeholder, long capacity) {
  FixedText<vexo::kCommandCapacity> out;
  const int rc = vexo::SubstitutePlaceholder(out, switches, original, placeholder, capacity);
  const std::string want = ReplaceAll(switches, placeholder, original);
  const bool fits = capacity >= 0 && want.size() <= static_cast<std::size_t>(std::min(capacity, vexo::kCommandCapacity));
  Check(fits ? rc == vexo::kTemplateOk && out.view() == want : rc == vexo::kTemplateTooLong && out.empty(),
        "SubstitutePlaceholder");

  FixedText<vexo::kCommandCapacity> expanded;
  if (!expanded.Assign(switches)) return;
  const int expand_rc = vexo::ExpandSwitches(expanded, original, resulting);
  const std::string_view trimmed = TrimSpaces(switches);
  const std::string with_original = ReplaceAll(trimmed, vexo::kOriginalPlaceholder, original);
  const std::string both = ReplaceAll(with_original, vexo::kResultingPlaceholder, resulting);
  const auto limit = static_cast<std::size_t>(vexo::kCommandCapacity);
  if (with_original.size() <= limit && both.size() <= limit)
    Check(expand_rc == vexo::kTemplateOk && expanded.view() == both, "ExpandSwitches");
  else
    Check(expand_rc == vexo::kTemplateTooLong && expanded.view() == trimmed, "ExpandSwitches refusal");
}

// What a program started directly receives, and how it is shown: the shown
// line, cut into words by a shell, gives the arguments back.
void CheckDirectRun(std::string_view command, std::string_view switches, std::string_view original,
                    std::string_view resulting) {
  const vexo::DirectRun run = vexo::MakeDirectRun(command, switches, original, resulting);
  Check(run.program == vexo::ProgramOfCommand(command), "program of the run");
  Check(run.args.size() == vexo::SplitSwitchWords(switches).size(), "a path changed the number of arguments");
  const std::string shown = vexo::ShowDirectRun(command, run);
  Check(shown.starts_with(command) && shown.size() > command.size(), "shown run");
  Check(ShellWords(std::string_view(shown).substr(command.size() + 1)) == run.args, "shown run as words");
}

// Pieces of a template where the shell's quoting matters.
constexpr std::array<std::string_view, 27> kPieces{
    "a", "Z", "0", "-", "=", "/", ".", ",", " ", "\t", "\n", "'", "\"", "\\", "$", "{", "}", "${A}",
    "[", "]", "#", "*", "~", "[original]", "[resulting]", "[original]", "[resulting]"};

void CheckShellLine(std::span<const std::uint8_t> choice, std::string_view original, std::string_view resulting) {
  std::string switches;
  for (const std::uint8_t c : choice) switches += kPieces[c % kPieces.size()];

  std::string line;
  const int rc = vexo::MakeShellLine(line, "run", switches, original, resulting);
  const bool uses_original = switches.find(vexo::kOriginalPlaceholder) != std::string::npos;
  const bool uses_resulting = switches.find(vexo::kResultingPlaceholder) != std::string::npos;
  const bool zero_path = (uses_original && original.find('\0') != std::string_view::npos) ||
                         (uses_resulting && resulting.find('\0') != std::string_view::npos);
  if (rc != vexo::kShellLineOk) {
    // Refused only for a zero byte, or after text whose quoting is not followed.
    Check(rc == vexo::kShellLineUnquotable && line.empty(), "MakeShellLine refusal");
    Check(zero_path || switches.find('$') != std::string::npos || switches.find("\\\n") != std::string::npos,
          "MakeShellLine refused a template it can follow");
    return;
  }
  Check(!zero_path, "a path with a zero byte went into the batch line");
  Check(line.starts_with("run "), "batch line does not start with the command");
  const Substitution subs[] = {{vexo::kOriginalPlaceholder, original}, {vexo::kResultingPlaceholder, resulting}};
  Check(ShellWords(std::string_view(line).substr(4)) == ShellWords(switches, subs),
        "batch line words differ from the template's words with the paths put in");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string command = in.ConsumeRandomLengthString(200);
  const std::string switches = in.ConsumeRandomLengthString(1100);
  const std::string original = in.ConsumeRandomLengthString(300);
  const std::string resulting = in.ConsumeRandomLengthString(300);
  const std::string placeholder = in.ConsumeRandomLengthString(20);
  const long capacity = in.ConsumeIntegralInRange<long>(-2, 1100);
  const std::vector<std::uint8_t> pieces = in.ConsumeRemainingBytes<std::uint8_t>();

  CheckExpansion(switches, original, resulting, placeholder, capacity);
  CheckDirectRun(command, switches, original, resulting);

  // The batch line for any text must not crash; for templates made of the
  // pieces above it must keep every path whole.
  std::string line;
  vexo::MakeShellLine(line, command, switches, original, resulting);
  CheckShellLine(pieces, original, resulting);
  return 0;
}
