/*
 * Implements the helpers for the platform tests: a guard that restores environment variables,
 * writers for executable shell scripts, and a poller that waits for a file such a script writes.
 */
#include "StandIns.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace vexo::test {

SavedEnvironment::SavedEnvironment(std::vector<std::string> names) {
  for (const std::string& n : names) {
    const char* v = std::getenv(n.c_str());
    // nullopt marks an unset variable, so the destructor can tell an empty value from a missing
    // one.
    saved_[n] = v ? std::optional<std::string>(v) : std::nullopt;
  }
}

// Puts each saved variable back, overwriting whatever a test set, or unsets it if it was absent at
// construction.
SavedEnvironment::~SavedEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

std::string WriteScript(const TempFolder& tmp, const std::string& name, const std::string& body) {
  const std::string path = tmp.WriteFile(name, "#!/bin/sh\n" + body);
  // Mode 0755 makes the script executable, so a PATH search and exec both accept it.
  chmod(path.c_str(), 0755);
  return path;
}

std::string WriteRecorder(const TempFolder& tmp, const std::string& name, const std::string& record) {
  // Only shell built-ins and absolute paths: the test's PATH may hold
  // nothing but stand-ins.
  return WriteScript(tmp, name,
                     "printf '%s\\n' \"$@\" > '" + record + ".part'\n/bin/mv '" + record + ".part' '" + record +
                         "'\n");
}

// The recorders create the file by rename, so once it exists its content is complete and can be
// read at once.
std::optional<std::vector<std::string>> WaitForLines(const std::string& path, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!TempFolder::Exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    // Polls every 10 ms until the file appears or the deadline passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::string> lines;
  std::istringstream in(TempFolder::ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace vexo::test
