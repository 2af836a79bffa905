// The vexo command as a whole: picks the subcommand, prints the help and
// the version, runs the program's start-up, and returns the exit code.
#pragma once

#include <optional>
#include <string>

#include "cli/Console.h"
#include "app/StartUp.h"

namespace vexo {

// inputs: the process's working directory, VEXOSAFE and argv (as start-up
// reads them). fixed_time: the value of the test hook VEXO_FIXED_TIME.
int RunCli(const ProcessInputs& inputs, Console& console, const std::optional<std::string>& fixed_time);

}  // namespace vexo
