// Where a desktop start of the program keeps its files. Without VEXOSAFE the
// program would work in whatever folder it was started from (for a start
// from the desktop menu, the home folder); instead it gets a folder of its
// own under the user's data folder, with the help files copied into it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

// The help files that the base folder should hold.
inline constexpr std::array<std::string_view, 4> kShippedHelpFiles = {
    "MiniHelp01.txt", "MiniHelp02.txt", "MiniHelp04.txt", "vexosafe_master_help.html"};

// $XDG_DATA_HOME/vexosafe/ when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/vexosafe/; empty when neither is known.
std::string UserDataFolder();

// Folders that may hold the shipped help files, best first: the installed
// <exe dir>/../share/vexosafe/help/, the program's own folder, then (for a
// run from the build tree) the source tree's resources/. Each ends with '/'.
std::vector<std::string> HelpSourceFolders();

// Copies every shipped help file that `folder` lacks from the first source
// folder that has it. Files already there are never touched. Returns how
// many were copied.
int CopyMissingHelp(std::string_view folder, const std::vector<std::string>& sources);

// When VEXOSAFE is not set, or empty: sets it to UserDataFolder(), creates
// that folder (for its owner only) and copies the missing help files into
// it. A set VEXOSAFE gets a missing trailing '/' added; otherwise it is left
// alone and nothing is created.
// Returns 1 when VEXOSAFE was set here, 0 when it was already set, -1 when
// no folder could be made (VEXOSAFE then stays as it was, and the program
// works in its working directory, as it always could).
int PrepareBaseFolder(const std::vector<std::string>& help_sources);
int PrepareBaseFolder();

}  // namespace vexo
