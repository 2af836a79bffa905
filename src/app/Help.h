// Mini help files and the master help page. The logic lives here so that it
// runs without a window; the dialogs only show the Text Browser when told to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  kFailed,           // the file could not be read; the user has been told
  kOpenWithProgram,  // the caller hands `path` to the desktop's program for text files
  kShowTextBrowser,  // the caller shows its Text Browser (browser_text)
};

// Where a help file is read from: help_folder (the base folder) when it holds
// the file, else the first of help_fallbacks that does (the installed help
// folder, the program's own folder), else help_folder, so that a failure
// names the place where the file belongs.
std::string HelpFilePath(const ProgramState& state, std::string_view file);

// Reads the help file into browser_text and says whether the Text Browser
// shows it or the program for text files (use_notepad != 0), whose path is
// `path`. A file longer than browser_text shows its first 20,000 characters.
MiniHelpResult ShowMiniHelp(ProgramState& state, UserPrompt& prompt, std::string_view file, std::string& path);

// The master help page: "vexosafe_master_help.html" under env_base (the raw
// VEXOSAFE value), else in help_fallbacks. When no copy exists the box
// "Can't Open Master Help File, Probably Not Exist." (caption: the path under
// env_base) is shown and the result is empty.
std::string FindMasterHelp(const ProgramState& state, UserPrompt& prompt);

// A help page's whole text for the Text Browser (at most 1 MiB); nothing when
// it cannot be read.
std::optional<std::string> ReadHelpPage(const std::string& path);

}  // namespace vexo
