// Message boxes on the terminal: every box is printed to standard error as
// "caption: text"; a Yes/No question is put to the user only when standard
// input is a terminal, answered Yes by --force, and otherwise answered No
// (saying so), so that no script ever waits for an answer nor loses a file
// without being told.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/Console.h"
#include "base/UserPrompt.h"

namespace vexo {

// The program's texts break lines with "\r\n" (and a few with "\r" alone);
// on the terminal every break is one "\n".
std::string TerminalLines(std::string_view text);

// One box as one message: "caption: text". A caption that already ends in
// a colon (spaces after it kept) is followed directly by the text; an empty
// caption or text leaves only the other.
std::string FormatBox(std::string_view caption, std::string_view text);

class CliPrompt final : public UserPrompt {
 public:
  // force: every Yes/No question is answered Yes without asking.
  CliPrompt(Console& console, bool force);

  BoxResult MessageBox(std::string_view text, std::string_view caption, BoxStyle style) override;

  // The caption of every box shown so far, oldest first.
  const std::vector<std::string>& Captions() const { return captions_; }

 private:
  Console& console_;
  bool force_;
  std::vector<std::string> captions_;
};

}  // namespace vexo
