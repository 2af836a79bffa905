// Stand-in programs for the platform suites: small shell scripts put first
// on PATH in place of the desktop's tools, and the environment they change,
// restored at the end of each test.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace vexo::test {

// Saves the named variables and puts them back when it goes away.
class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::vector<std::string> names);
  ~SavedEnvironment();
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Writes an executable script `name` with a /bin/sh body into folder.
std::string WriteScript(const TempFolder& tmp, const std::string& name, const std::string& body);

// A script that writes its arguments, one a line, to `record` (whole, via a
// rename, so a reader never sees half of it).
std::string WriteRecorder(const TempFolder& tmp, const std::string& name, const std::string& record);

// The lines of a file once it exists (polled), or nothing after the timeout.
std::optional<std::vector<std::string>> WaitForLines(const std::string& path, int timeout_ms = 5000);

}  // namespace vexo::test
