// Running the user's command without letting a file's name change what
// runs. The command and the switches template are the user's; the paths
// substituted into them are data and always reach the program as part of
// the one argument they were written in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Translate.h"

namespace vexo {

// A program and its arguments, started without a shell.
struct DirectRun {
  std::string program;
  std::vector<std::string> args;
};

// The switches template cut into words as a shell cuts them, minus its
// expansions: spaces and tabs separate words, double quotes group (and are
// removed), nothing else is special. An empty pair of quotes is an empty
// word; a quote left open runs to the end.
std::vector<std::string> SplitSwitchWords(std::string_view switches);

// "[original]" and "[resulting]" replaced by the two paths in one pass from
// left to right; the inserted paths are never searched again.
std::string SubstitutePaths(std::string_view text, std::string_view original, std::string_view resulting);

// The program a command names: the text inside the double quotes when the
// whole command is wrapped in them (a program path with spaces), otherwise
// the command itself.
std::string ProgramOfCommand(std::string_view command);

// The command as its program, and the switches template split into words
// before the paths are substituted into each word.
DirectRun MakeDirectRun(std::string_view command, std::string_view switches, std::string_view original,
                        std::string_view resulting);

// A value as one shell word: in single quotes, each ' written as '\''.
std::string ShellQuote(std::string_view value);

// How a direct run is shown to the user: the command, one space, then the
// arguments joined by single spaces. An argument that is empty or holds
// anything but letters, digits and _ @ % + = : , . / - is shown shell-quoted.
std::string ShowDirectRun(std::string_view command, const DirectRun& run);

enum class ShellLineResult : int {
  kOk = 0,
  // A placeholder follows something after which the shell's quoting cannot
  // be followed with certainty: $( ), $(( )), (( )), ${ } other than
  // ${NAME}, back-quotes, $' ' or a here-document; or a path holds a zero
  // byte.
  kUnquotable = -1,
  // The line holds a path and something that reads text as shell code or
  // as arithmetic a second time, where a quoted path would be read again:
  // eval, trap, let, [[ ]], $[ ], $(( )), (( )), declare and its kin, a
  // shell given a script string (sh -c ...) or reading its standard input,
  // ssh, watch ...; an interpreter of another language given its program
  // in the line or reading it from standard input (awk, perl, python, sed
  // with an e command, vi -c ...); a command named by an expansion or a
  // function of the line; a file the line both writes and runs; xargs
  // without -0 or -d. The whole line counts, since a path can reach such a
  // place through a variable or a pipe.
  kSecondShell = -2,
};

// What Action 1 and the e-mail client say when they refuse a command that
// would hand a file name to a second shell (with the caption "Cannot Quote
// The File Name").
// In English: translated where it is shown.
inline constexpr std::string_view kSecondShellText =
    // TRANSLATORS: The shell's words in parentheses, the command in the
    // example and the placeholder [original] stay as they are.
    N_("A File Placeholder In The Switches Would Reach A Second Shell (sh -c, bash -c, eval, trap, let, "
       "declare -i, [[ ]], $[ ] And The Like), Which Reads The File Name As Commands. Hand The File To A "
       "Script File Instead, For Example: sh /path/to/script.sh [original]");

// True when starting the run directly would hand a path to a program that
// reads it as code once more: a shell with -c (also behind env, nohup,
// xargs, busybox ...), su/flock/script -c, ssh, watch, a variable such as
// BASH_ENV that a shell expands, or an interpreter of another language
// given its program as an argument (awk, perl -e, python -c, sed with an e
// command, vim -c ...). An interpreter running a program file stays
// allowed. Only switches that hold a placeholder are ever refused.
bool DirectRunEvaluatesPaths(std::string_view command, std::string_view switches, std::string_view original,
                             std::string_view resulting);

// The line for the batch file: the command as written, one space, and the
// switches template with each placeholder replaced by its path quoted for
// the shell in the quoting context where the placeholder stands (outside
// quotes, inside double quotes or inside single quotes), so that the path
// stays inside the word it was written in. A placeholder inside a shell
// comment is left as written. A line that would hand a path to a second
// shell is refused as a whole (ShellLineResult::kSecondShell).
[[nodiscard]] ShellLineResult MakeShellLine(std::string& line, std::string_view command, std::string_view switches,
                                            std::string_view original, std::string_view resulting);

}  // namespace vexo
