// Action 1: the user's own command run on the two files of the main dialog,
// either directly or through the batch file process_cmd.cmd.
#pragma once

#include <string_view>

#include "app/ProgramState.h"
#include "base/Translate.h"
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

// The words of the Action 1 button's boxes (the e-mail client's too): English,
// marked for the catalogue and shown as Tr(kCommandTooLongText).
inline constexpr std::string_view kAction1NotDesignatedText =
    // TRANSLATORS: 'Settings' is the name of a dialog, 'Action 1' of a button.
    N_("Please Visit The 'Settings' Dialog Box and Designate The 'Action 1' Command and Switches.");
// TRANSLATORS: 'Action 1' is the name of a button.
inline constexpr std::string_view kAction1NotDesignatedCaption = N_("'Action 1' Has Not Been Designated");
// TRANSLATORS: the caption of a box showing the command line about to be run.
inline constexpr std::string_view kFinalAssembledCaption = N_("Final Assembled String");
inline constexpr std::string_view kCommandTooLongText =
    N_("The Assembled Command Line Is Longer Than 1000 Characters. Shorten The Command Or Switches In The "
       "Settings Dialog.");
inline constexpr std::string_view kCommandTooLongCaption = N_("Command Line Too Long");
inline constexpr std::string_view kUnquotableText =
    // TRANSLATORS: $( ), ${ }, (( )) and Here-Document are parts of shell
    // commands: keep them as they are. 'Action 1' is the name of a button, 'Use
    // Process.Cmd' of a choice in the Settings dialog.
    N_("A File Placeholder In The 'Action 1' Switches Follows $( ), ${ }, Back-Quotes, (( )) Or A "
       "Here-Document, Where The File Name Cannot Be Quoted Safely. Move The Placeholder, Or Turn Off "
       "'Use Process.Cmd' In The Settings Dialog.");
inline constexpr std::string_view kUnquotableCaption = N_("Cannot Quote The File Name");

// The Action 1 button: checks and assembles the command line, shows it when
// ema1_diagnostic is 1, then starts it directly (process_cmd_pref other than
// 1) or writes it alone into process_cmd.cmd and runs that with /bin/dash (else /bin/sh).
// A command that cannot be started and a batch file that cannot be written
// are not reported to the user.
[[nodiscard]] ActionResult RunAction1(ProgramState& state, UserPrompt& prompt);

}  // namespace vexo
