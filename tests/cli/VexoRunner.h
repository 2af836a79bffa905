// Runs the real vexo program as a child process: its own environment and
// working directory, standard input from /dev/null or a pipe, and both
// output streams captured. Nothing the child gets is a terminal.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexo::test {

struct VexoRun {
  int exit_code = -1;     // -1 when it did not exit normally
  bool timed_out = false; // killed after the time limit
  std::string out;
  std::string err;
};

struct VexoRunOptions {
  std::string working_dir;
  // Variables set for the child. VEXOSAFE, VEXO_FIXED_TIME,
  // VEXOSAFE_MASTER_KEY and the locale variables (LANG, LANGUAGE, LC_*) of
  // the test's own environment never reach it.
  std::vector<std::pair<std::string, std::string>> env;
  // Written to the child's standard input; nothing: /dev/null.
  std::optional<std::string> input;
  // Keep the pipe's writing end open until the child ends, so that a read
  // beyond `input` would wait for ever (and the run would time out).
  bool hold_input_open = false;
  int time_limit_seconds = 120;
  // Sent to the child this long after it started, once.
  int signal_number = 0;
  int signal_after_ms = 0;
};

// The program under test, path given by the build.
const char* VexoPath();

VexoRun RunVexo(const std::vector<std::string>& args, const VexoRunOptions& options);

}  // namespace vexo::test
