// Mini help files and the master help page. The logic lives here so that it
// runs without a window; the dialogs only show the Text Browser when told to.
#pragma once

#include <string_view>

#include "app/ProgramState.h"
#include "base/UserPrompt.h"

namespace vexo {

// The help files, kept in help_folder.
inline constexpr std::string_view kMainHelpFile = "MiniHelp01.txt";
inline constexpr std::string_view kKeyHelpFile = "MiniHelp02.txt";
inline constexpr std::string_view kSettingsHelpFile = "MiniHelp04.txt";
// The master help page, located by env_base.
inline constexpr std::string_view kMasterHelpFile = "vexosafe_master_help.html";

// What a Mini Help button is to do once the help file has been read.
enum class MiniHelpResult {
  kFailed,             // the file could not be read; the user has been told
  kOpenedWithProgram,  // handed to the desktop's program for text files
  kShowTextBrowser,    // the caller shows its Text Browser (browser_text)
};

// Reads help_folder + file into browser_text and then either hands the file
// to the associated program (use_notepad != 0) or asks for the Text Browser.
// A file longer than browser_text shows its first 20,000 characters.
MiniHelpResult ShowMiniHelp(ProgramState& state, UserPrompt& prompt, std::string_view file);

// Opens env_base + "vexosafe_master_help.html" with the associated program.
// Nothing is reported: a missing page simply shows nothing.
void ShowMasterHelp(const ProgramState& state);

}  // namespace vexo
