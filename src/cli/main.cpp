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

int main(int argc, char** argv) {
  // Keys pass through this process's memory: never into a core file.
  vexo::DisableCoreDumps();
  vexo::IgnoreFileSizeSignal();
  vexo::ProcessConsole console;
  std::optional<std::string> fixed_time;
  if (const char* t = std::getenv(vexo::kFixedTimeVariable)) fixed_time = t;
  // The same base folder as the dialogs: VEXOSAFE, else the user's data folder.
  vexo::PrepareBaseFolder();
  return vexo::RunCli(vexo::ReadProcessInputs(argc, argv), console, fixed_time);
}
