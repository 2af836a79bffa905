// Start-up: the folders the program works in, and the command line. Runs
// once on the UI thread before any other thread exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ProgramState.h"

namespace vexo {

// What start-up takes from the process.
struct ProcessInputs {
  std::string working_dir;             // without a trailing '/' as the system gives it
  std::optional<std::string> vexosafe; // the VEXOSAFE variable, when set
  std::vector<std::string> args;       // argv, program path first
  std::optional<std::string> master_key = std::nullopt;  // the VEXOSAFE_MASTER_KEY setting, when set
  std::optional<std::string> cipher_engine = std::nullopt;  // the VEXO_CIPHER_ENGINE setting, when set
};

ProcessInputs ReadProcessInputs(int argc, char** argv);

// The command line as a person would have typed it: the program path and the
// arguments joined by single spaces, an argument holding a space in double
// quotes.
std::string JoinCommandLine(const std::vector<std::string>& args);

// Folders and settings paths, in start-up order; creates settings/, keys/
// and log/ one level deep when missing (failures are not reported here: the
// operations that use a folder report their own).
void ResolveFolders(ProgramState& state, const ProcessInputs& in);

// Fills cmdline_initial, cmdline, the eight parameters and file_to_decrypt.
void ReadCommandLine(ProgramState& state, const std::vector<std::string>& args);

// Every start-up step that needs no window, in order. Returns the master key
// setting's outcome (a MasterKeySource of keys/KeyStore.h): negative when
// the setting was refused and the default is in force, which the caller
// tells the user.
int StartUpCore(ProgramState& state, const ProcessInputs& in);

// Puts the cipher engine named by VEXO_CIPHER_ENGINE (or the fastest the
// processor has) in force. Returns why the setting was refused, or "" when
// it was taken or not set; the caller tells the user.
inline constexpr std::string_view kCipherEngineRefusedCaption = "Cipher Engine Setting Ignored";
std::string SelectCipherEngine(const ProcessInputs& in);

}  // namespace vexo
