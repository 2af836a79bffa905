// Start-up: the folders the program works in, and the command line. Runs
// once on the UI thread before any other thread exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ProgramState.h"
#include "keys/KeyStore.h"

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
};

ProcessInputs ReadProcessInputs(int argc, char** argv);

// The command line as a person would have typed it: the program path and the
// arguments joined by single spaces, an argument holding a space in double
// quotes.
std::string JoinCommandLine(const std::vector<std::string>& args);

// Folders and settings paths, in start-up order; creates settings/, keys/
// and log/ one level deep when missing (failures are not reported here: the
// operations that use a folder report their own). The keys folder is then
// checked (SecureKeysFolder): one that is refused leaves keys_folder empty,
// so that no key is read or saved anywhere; what was found goes into
// *keys_check when given.
void ResolveFolders(ProgramState& state, const ProcessInputs& in, KeysFolderCheck* keys_check = nullptr);

// Fills cmdline_initial, cmdline, the eight parameters and file_to_decrypt.
void ReadCommandLine(ProgramState& state, const std::vector<std::string>& args);

// The files named as plain arguments, in order: every argument after the
// program path that does not start with '-', and every one after "--".
// None when the first argument is the -ftd= switch, which names the only
// file. Paths are taken as given.
std::vector<std::string> CommandLineFiles(const std::vector<std::string>& args);

// Every start-up step that needs no window, in order. Returns the master key
// setting's outcome (a MasterKeySource of keys/KeyStore.h): negative when
// the setting was refused and the default is in force, which the caller
// tells the user. What the keys folder check found goes into *keys_check
// when given, for the caller to tell (TellKeysFolder).
int StartUpCore(ProgramState& state, const ProcessInputs& in, KeysFolderCheck* keys_check = nullptr);

// What to tell about the keys folder after start-up: a refused folder, or
// what was made owner-only. Empty caption: nothing to tell. The dialogs show
// text and caption in a box (OK, exclamation); vexo prints the one line.
struct StartUpNotice {
  std::string caption;
  std::string text;
  std::string line;  // empty: the terminal shows caption and text as the box
};
using KeysFolderNotice = StartUpNotice;
inline constexpr std::string_view kKeysFolderRefusedCaption = "Keys Folder Refused";
inline constexpr std::string_view kKeysFolderTightenedCaption = "Keys Folder Made Private";
KeysFolderNotice TellKeysFolder(const KeysFolderCheck& check);

// Puts the cipher engine named by VEXO_CIPHER_ENGINE (or the fastest the
// processor has) in force. Returns why the setting was refused, or "" when
// it was taken or not set; the caller tells the user.
inline constexpr std::string_view kCipherEngineRefusedCaption = "Cipher Engine Setting Ignored";
std::string SelectCipherEngine(const ProcessInputs& in);

// Everything start-up has to tell, built once for every front end, in the
// order it is told: the master key setting refused (StartUpCore's result
// below 0), then the keys folder. The window shows each as a box (OK,
// exclamation); vexo prints its line, or the box as one line.
std::vector<StartUpNotice> StartUpNotices(int start_up_result, const KeysFolderCheck& keys_check);
// The engine setting refused: the notice, or nothing when it was taken.
std::optional<StartUpNotice> EngineNotice(const ProcessInputs& in);

}  // namespace vexo
