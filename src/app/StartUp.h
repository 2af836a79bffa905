// Start-up: the folders the program works in, and the command line. Runs
// once on the UI thread before any other thread exists.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/KeyRing.h"
#include "app/ProgramState.h"
#include "base/Translate.h"
#include "keys/KeyStore.h"
#include "settings/Settings.h"

namespace vexo {

// What start-up takes from the process.
struct ProcessInputs {
  std::string working_dir;             // without a trailing '/' as the system gives it
  std::optional<std::string> vexosafe; // the VEXOSAFE variable, when set
  std::vector<std::string> args;       // argv, program path first
  std::optional<std::string> master_key = std::nullopt;  // the VEXOSAFE_MASTER_KEY setting, when set
  std::optional<std::string> cipher_engine = std::nullopt;  // the VEXO_CIPHER_ENGINE setting, when set
  // The files named as plain arguments, once the window toolkit has taken
  // its own options (-style and the like) out of argv; unset: those of args.
  std::optional<std::vector<std::string>> files = std::nullopt;
  // Start-up has run already (the program chose its window after it): a
  // window takes the state as it is.
  bool started = false;
};

ProcessInputs ReadProcessInputs(int argc, char** argv);

// The command line as a person would have typed it: the program path and the
// arguments joined by single spaces, an argument holding a space in double
// quotes.
std::string JoinCommandLine(const std::vector<std::string>& args);

// The longest base folder the program takes. Every path it forms there must
// stay within what the file helpers accept (500 bytes), the longest being a
// key file of a 195-character nickname ("keys/" and 199 bytes more).
inline constexpr std::size_t kBaseFolderLimit = 300;

// The base folder VEXOSAFE names, when it is set and not empty: the per-user
// folder is used for an empty one, as for none.
std::optional<std::string> GivenBaseFolder(const ProcessInputs& in);
// True when VEXOSAFE names a base folder longer than kBaseFolderLimit: it is
// refused, and nothing is read or saved anywhere (never in the working
// directory in its place).
bool BaseFolderTooLong(const ProcessInputs& in);

// What start-up found at the folders it checks, for the caller to tell
// (TellStartUp).
struct StartUpChecks {
  bool base_too_long = false;  // VEXOSAFE refused: no folder is in use
  std::string base_given;      // VEXOSAFE as given
  SettingsFolderCheck settings;
  KeysFolderCheck keys;
};

// Folders and settings paths, in start-up order; creates settings/, keys/
// and log/ one level deep when missing (failures are not reported here: the
// operations that use a folder report their own). The settings folder is
// checked (SecureSettingsFolder) before any settings file is read, and the
// keys folder (SecureKeysFolder) before any key: one that is refused is left
// empty, so that nothing is read or saved there or anywhere else. A base
// folder too long (BaseFolderTooLong) leaves every folder empty and creates
// nothing. What was found goes into *checks when given.
void ResolveFolders(ProgramState& state, const ProcessInputs& in, StartUpChecks* checks);
void ResolveFolders(ProgramState& state, const ProcessInputs& in, KeysFolderCheck* keys_check = nullptr);

// Fills cmdline_initial, cmdline, the eight parameters and file_to_decrypt.
void ReadCommandLine(ProgramState& state, const std::vector<std::string>& args);

// The files named as plain arguments, in order: every argument after the
// program path that does not start with '-', and every one after "--".
// None when the first argument is the -ftd= switch, which names the only
// file. Paths are taken as given.
std::vector<std::string> CommandLineFiles(const std::vector<std::string>& args);

// --simple and --classic choose the window of one start: they are taken out
// of the arguments (before "--" only; the last one counts) before anything
// else reads them. True for the simple window, false for the main window,
// unset when neither was given.
std::optional<bool> TakeWindowChoice(std::vector<std::string>& args);

// Every start-up step that needs no window, in order. Returns the master key
// setting's outcome: kRefused when the setting was refused and the default
// is in force, which a front end tells the user (StartUpNotices). What the
// keys folder check found goes into *keys_check when given, for the caller
// to tell (TellKeysFolder). Not [[nodiscard]]: a caller that only wants the
// state made (a test, a dialog on its own) has nothing to tell.
MasterKeySource StartUpCore(ProgramState& state, const ProcessInputs& in, StartUpChecks* checks);
MasterKeySource StartUpCore(ProgramState& state, const ProcessInputs& in, KeysFolderCheck* keys_check = nullptr);

// What to tell after start-up, in the user's language. Empty caption: nothing
// to tell. The dialogs show text and caption in a box (OK, exclamation); vexo
// prints the line. The captions below are English, marked for the catalogue.
struct StartUpNotice {
  std::string caption;
  std::string text;
  std::string line;  // empty: the terminal shows caption and text as the box
};
using KeysFolderNotice = StartUpNotice;

// The keys folder: a refused folder, or what was made owner-only, and the
// key files that will never load.
inline constexpr std::string_view kKeysFolderRefusedCaption = N_("Keys Folder Refused");
inline constexpr std::string_view kKeysFolderTightenedCaption = N_("Keys Folder Made Private");
inline constexpr std::string_view kKeyFilesRefusedCaption = N_("Key Files Refused");
KeysFolderNotice TellKeysFolder(const KeysFolderCheck& check);

// The settings folder: a refused folder, what others may no longer change,
// and the settings files that are not read.
inline constexpr std::string_view kSettingsFolderRefusedCaption = N_("Settings Folder Refused");
inline constexpr std::string_view kSettingsTightenedCaption = N_("Settings Made Private");
inline constexpr std::string_view kSettingsFilesRefusedCaption = N_("Settings Files Refused");
StartUpNotice TellSettingsFolder(const SettingsFolderCheck& check);

// A VEXOSAFE too long for the program.
inline constexpr std::string_view kBaseFolderRefusedCaption = N_("Base Folder Refused");
StartUpNotice TellBaseFolderTooLong(std::string_view given);

// Every notice of a start, in order (base folder, settings, keys); only
// those with something to tell.
std::vector<StartUpNotice> TellStartUp(const StartUpChecks& checks);

// Puts the cipher engine named by VEXO_CIPHER_ENGINE (or the fastest the
// processor has) in force. Returns why the setting was refused, or "" when
// it was taken or not set; the caller tells the user.
inline constexpr std::string_view kCipherEngineRefusedCaption = N_("Cipher Engine Setting Ignored");
std::string SelectCipherEngine(const ProcessInputs& in);

// Everything start-up has to tell, built once for every front end, in the
// order it is told: the master key setting refused (StartUpCore's result
// kRefused), then TellStartUp's notices. The window shows each as a box (OK,
// exclamation); vexo prints its line, or the box as one line.
std::vector<StartUpNotice> StartUpNotices(MasterKeySource start_up_result, const StartUpChecks& checks);
// StartUpCore for a front end that keeps no program state (the vexo
// command): the keys folder and the master key text go into `ring`.
[[nodiscard]] MasterKeySource StartUpKeyRing(const ProcessInputs& in, StartUpChecks* checks, KeyRing& ring);

// The engine setting refused: the notice, or nothing when it was taken.
std::optional<StartUpNotice> EngineNotice(const ProcessInputs& in);

}  // namespace vexo
