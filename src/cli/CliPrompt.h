// Message boxes on the terminal: every box is printed to standard error as
// "caption: text"; a Yes/No question is put to the user only when standard
// input is a terminal, answered Yes by --force, and otherwise answered No
// (saying so), so that no script ever waits for an answer nor loses a file
// without being told.
#pragma once

#include <string>
#include <string_view>

#include "cli/Console.h"
#include "base/UserPrompt.h"

namespace vexo {

// A text from a file or a user (a path, a header field, a nickname) made safe
// for a terminal: every control character is shown escaped ("\n", "\x1b"),
// so no such text can move the cursor, clear the screen or fake a line.
std::string Printable(std::string_view text);

// The program's texts break lines with "\r\n" (and a few with "\r" alone);
// on the terminal every break is one "\n". Any other control character,
// which can only have come from a path or a header, is escaped as Printable
// does.
std::string TerminalLines(std::string_view text);

// One box as one message: "caption: text". A caption that already ends in
// a colon (spaces after it kept) is followed directly by the text; an empty
// caption or text leaves only the other.
std::string FormatBox(std::string_view caption, std::string_view text);

// What the boxes that only report success do: shown at a terminal or with
// -v, never with -q.
enum class Verbosity { kQuiet, kNormal, kVerbose };

// The terminal acts on a box's id, never on its words: the question about
// an existing output or saved key gets the terminal's own words ("OUT
// exists; replace it? [y/N]", or "OUT exists (use --force to replace it)"
// off a terminal), a missing key "no key given: ...", a success is told only
// at a terminal or with -v. Every other box keeps its caption and text.
class CliPrompt final : public UserPrompt {
 public:
  // force: every Yes/No question is answered Yes without asking.
  CliPrompt(Console& console, bool force, Verbosity verbosity = Verbosity::kNormal);

  BoxResult Show(PromptId id, std::string_view text, std::string_view caption, BoxStyle style) override;

  // What the next questions are about, in the terminal's words: the output
  // file, or "the key saved as NICK".
  void SetSubject(std::string subject) { subject_ = std::move(subject); }

 private:
  BoxResult Ask(std::string_view question, std::string_view refusal);

  Console& console_;
  bool force_;
  Verbosity verbosity_;
  std::string subject_;
};

}  // namespace vexo
