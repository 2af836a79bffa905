// The preferences: one small file per value in the settings folder, no key,
// no header, no line break of its own. Start-up reads most of them into a
// SettingsRecord (the program's state is one); the Settings and Actions
// dialogs and the browse commands write them at once when they change, so
// nothing is saved at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileHelpers.h"
#include "base/FixedText.h"

namespace vexo {

// A text value holds at most this many bytes; a longer file is not taken.
inline constexpr std::size_t kSettingsTextCapacity = 1000;

// What the functions below work on besides the files themselves: where the
// files are and the values taken from them. ProgramState is one. Start-up
// forms the folders and paths; while settings_folder is empty no settings
// file is read or written.
struct SettingsRecord {
  // Folders end with '/'. The settings functions use base_folder only as the
  // first content of a new browse file.
  FixedText<2000> base_folder;
  FixedText<1000> settings_folder;

  // Full paths of the settings files.
  FixedText<1000> process_cmd_pref_path;
  FixedText<1000> email_pref_path;
  FixedText<1000> alternate_email_cmd_base_path;
  FixedText<1000> alternate_email_cmd_switches_path;
  FixedText<1000> a1_cmd_base_path;
  FixedText<1000> a1_cmd_switches_path;
  FixedText<1000> ema1_diagnostic_path;
  FixedText<1000> notepad_path;
  FixedText<1000> simple_window_path;

  // Settings values.
  std::int32_t process_cmd_pref = 0;
  std::int32_t email_pref = 0;
  std::int32_t ema1_diagnostic = 0;
  std::int32_t use_notepad = 1;
  // 1: the program opens in the simple window rather than the main window.
  std::int32_t use_simple_window = 0;
  FixedText<1000> a1_cmd_base;
  FixedText<1000> a1_cmd_switches;
  FixedText<1000> browse_directory;
  FixedText<1000> browse_directory2;
};

inline constexpr std::string_view kBrowseDirectoryFile = "browse_directory.txt";
inline constexpr std::string_view kBrowseDirectory2File = "browse_directory2.txt";
// What follows the folder in a browse file, so a file dialog lists everything.
inline constexpr std::string_view kAllFilesPattern = "*.*";

// A flag file's content as a number: leading white space skipped, an
// optional sign, then the digits up to the first other character; no digits
// give 0. So "1\n" reads 1 and a word reads 0. Values beyond 32 bits clamp.
std::int32_t ParseFlag(std::string_view text);

// ------------------------------------------------------------ whose they are
//
// A command in a settings file is run as the user, so the settings folder
// and every file in it must be the user's own and writable by nobody else.
// Start-up checks the folder (SecureSettingsFolder) and leaves
// settings_folder empty when it is refused; each read then checks its file
// (IsOwnSettingsFile) and reads nothing from one that is not the user's.

// kUsable: a folder of this user's own, made writable by the user alone if
// it was not.
using SettingsFolderState = OwnFolderState;

// What start-up found at the settings folder and what it changed there.
// folder_tightened: group or others could write to it, now they cannot;
// files_tightened: the user's files others could write to, now they cannot.
struct SettingsFolderCheck : OwnFolderCheck {
  // Files in it that are not read: another user's (or reached through a
  // link to one), or the user's own that could not be tightened.
  struct Refused {
    std::string name;
    unsigned owner = 0;
  };
  std::vector<Refused> files_refused;
};

// Looks at the settings folder without following a link at its own name. A
// folder of this user's own loses group and others' write permission, and
// so does every regular file of the user's in it; a link in it is never
// followed for a change, only looked through. A refused folder is not
// touched at all. Lists are sorted by name.
SettingsFolderCheck SecureSettingsFolder(std::string_view folder);

// False when the file at path (a link followed) belongs to another user or
// may be written by group or others: nothing in it is to be read. True for
// a path where nothing stands, which the reads report in their own way.
bool IsOwnSettingsFile(std::string_view path);

// Start-up loads, one per step, called in this order once the settings
// folder exists. Nothing is read or written while settings_folder is empty
// (a base folder too long for it, or a refused settings folder): the fields
// keep their defaults. A file that IsOwnSettingsFile refuses is not read
// either: its field keeps its value (a file of the user's own is never
// written over it at start-up).
void LoadProcessCmdPref(SettingsRecord& record);
void LoadEmailPref(SettingsRecord& record);
// a1_cmd_base.txt and a1_cmd_switches.txt; a missing file empties its field.
void LoadA1CmdTexts(SettingsRecord& record);
void LoadEma1Diagnostic(SettingsRecord& record);
// Each browse file is read into its field, or created holding base_folder
// followed by "*.*" (the field then stays empty until the next read).
void LoadBrowseDirectories(SettingsRecord& record);
// use_notepad = 1 only when notepad.txt holds exactly "1"; a missing file is
// created holding "1".
void LoadNotepad(SettingsRecord& record);
// use_simple_window from simple_window.txt as a flag (1 selects it); a
// missing file leaves the main window in use.
void LoadSimpleWindow(SettingsRecord& record);

// The flags a check box sets.
enum class Flag { kProcessCmdPref, kEmailPref, kEma1Diagnostic, kUseNotepad, kUseSimpleWindow };

// Stores 1 or 0 in the field, then writes "1" or "0" to the flag's file.
// Returns the writer's result, which callers may ignore: a failed write
// leaves the field changed for this run. (So the three savers here are not
// [[nodiscard]].)
WriteResult SetFlag(SettingsRecord& record, Flag flag, bool on);

// The texts the Settings dialog saves.
enum class TextSetting { kAlternateEmailCmdBase, kAlternateEmailCmdSwitches, kA1CmdBase, kA1CmdSwitches };

// Writes the text to its file. The Action 1 texts are also taken into their
// fields, unless longer than kSettingsTextCapacity (the field then keeps its
// value; the file is written all the same).
WriteResult SaveText(SettingsRecord& record, TextSetting setting, std::string_view text);

// The e-mail client's command and switches template, read afresh from their
// files at every use; a missing, unreadable or overlong file reads as empty.
struct EmailClientPair {
  FixedText<kSettingsTextCapacity> base;
  FixedText<kSettingsTextCapacity> switches;
};
EmailClientPair ReadEmailClientPair(const SettingsRecord& record);

// The two browse files: browse_directory.txt remembers the folder of the
// last ORIGINAL file chosen, browse_directory2.txt that of the last
// RESULTING file.
enum class BrowseFile { kOriginalFolder, kResultingFolder };

// Re-reads a browse file into browse_directory or browse_directory2 (a
// missing or unreadable file empties the field; an overlong one is not taken).
void ReadBrowseFile(SettingsRecord& record, BrowseFile which);
// Writes folder followed by "*.*" to the browse file.
WriteResult SaveBrowseFolder(const SettingsRecord& record, BrowseFile which, std::string_view folder);

}  // namespace vexo
