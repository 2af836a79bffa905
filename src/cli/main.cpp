// vexo: VexoSafe's files, keys and settings from the terminal and scripts.
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/Cli.h"
#include "cli/CliClock.h"
#include "app/BaseFolder.h"
#include "app/StartUp.h"
#include "base/FileHelpers.h"
#include "base/Secrets.h"
#include "base/Translate.h"

int main(int argc, char** argv) {
  // Keys pass through this process's memory: never into a core file.
  vexo::DisableCoreDumps();
  vexo::IgnoreFileSizeSignal();
  // Messages in the user's language; numbers in files and arguments stay C.
  vexo::StartTranslations(vexo::LocaleFolderBesideProgram());
  vexo::ProcessConsole console;
  std::optional<std::string> fixed_time;
  if (const char* t = std::getenv(vexo::kFixedTimeVariable)) fixed_time = t;
  // The same base folder as the dialogs: VEXOSAFE, else the user's data folder.
  vexo::PrepareBaseFolder();
  return vexo::RunCli(vexo::ReadProcessInputs(argc, argv), console, fixed_time);
}
