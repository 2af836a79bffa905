// Action 1: the user's own command run on the two files of the main dialog,
// either directly or through the batch file process_cmd.cmd.
#pragma once

#include <string_view>

#include "app/ProgramState.h"
#include "base/UserPrompt.h"

namespace vexo {

// What an outbound action came to. Whether a started program then succeeds
// is never known.
enum class ActionResult : int {
  kStarted = 0,
  kNotDesignated = -1,    // no command (or no client command or switches)
  kTooLong = -2,          // an expansion or the command line over 1000 characters
  kUnquotable = -3,       // a placeholder where a path cannot be quoted for the shell
  kNoFile = -4,           // e-mail: no RESULTING file named
  kFileMissing = -5,      // e-mail: the RESULTING file does not exist
  kCannotStart = -6,      // the program could not be started
  kBatchNotWritten = -7,  // process_cmd.cmd could not be replaced
  kDeclined = -8,         // the user answered No
};

inline constexpr std::string_view kAction1NotDesignatedText =
    "Please Visit The 'Settings' Dialog Box and Designate The 'Action 1' Command and Switches.";
inline constexpr std::string_view kAction1NotDesignatedCaption = "'Action 1' Has Not Been Designated";
inline constexpr std::string_view kFinalAssembledCaption = "Final Assembled String";
inline constexpr std::string_view kCommandTooLongText =
    "The Assembled Command Line Is Longer Than 1000 Characters. Shorten The Command Or Switches In The "
    "Settings Dialog.";
inline constexpr std::string_view kCommandTooLongCaption = "Command Line Too Long";
inline constexpr std::string_view kUnquotableText =
    "A File Placeholder In The 'Action 1' Switches Follows $( ), ${ }, Back-Quotes, (( )) Or A "
    "Here-Document, Where The File Name Cannot Be Quoted Safely. Move The Placeholder, Or Turn Off "
    "'Use Process.Cmd' In The Settings Dialog.";
inline constexpr std::string_view kUnquotableCaption = "Cannot Quote The File Name";

// The Action 1 button: checks and assembles the command line, shows it when
// ema1_diagnostic is 1, then starts it directly (process_cmd_pref other than
// 1) or writes it alone into process_cmd.cmd and runs that with /bin/dash (else /bin/sh).
// A command that cannot be started and a batch file that cannot be written
// are not reported to the user.
[[nodiscard]] ActionResult RunAction1(ProgramState& state, UserPrompt& prompt);

}  // namespace vexo
