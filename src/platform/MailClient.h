// The desktop's default mail client: the desktop entry that handles
// mailto: links, and the command line of that entry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexo {

// The command line (the Exec value) of the desktop's default mail client,
// found by asking `xdg-mime` for the handler of mailto: links and reading
// that desktop entry. Empty when anything on the way is missing.
std::string FindDefaultMailClient();

// The pieces, each testable on its own.

// The desktop entry name in xdg-mime's answer: its first line, trimmed, up
// to a ';'. Empty unless it ends in ".desktop" and holds no '/'.
std::string MailHandlerId(std::string_view xdg_mime_output);

// The folders searched for desktop entries, most important first: the
// "applications" folder of the user's data home ($XDG_DATA_HOME, else
// $HOME/.local/share), then of each folder of $XDG_DATA_DIRS (else
// /usr/local/share and /usr/share). Relative folders are ignored. A null
// argument stands for an unset variable.
std::vector<std::string> ApplicationFolders(const char* data_home, const char* home, const char* data_dirs);

// The file of the desktop entry `id` in the first folder that has it, empty
// when none does. An id's '-' may stand for a subfolder ("kde-mail.desktop"
// can be kde/mail.desktop).
std::string FindDesktopEntry(std::string_view id, const std::vector<std::string>& folders);

// The Exec value of the [Desktop Entry] group of a desktop entry's text,
// with the string escapes (\s \n \t \r \\) undone; empty when it has none.
std::string DesktopEntryExec(std::string_view text);

}  // namespace vexo
