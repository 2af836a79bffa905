// What the outbound-action suites share: a program that records the
// arguments it is started with, file names built to break a careless
// command line, and a PATH of the test's choosing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/StartUp.h"
#include "support/TempFolder.h"

namespace vexo::test {

// Start-up inputs that make the folder the base folder, so the settings
// files and process_cmd.cmd live in its settings/ folder.
ProcessInputs BaseFolderAt(const TempFolder& tmp);

// A shell script that writes each argument it got, each followed by a zero
// byte, to `<script>.args` (whole, through a rename, so a reader never sees
// half of it). It uses no PATH lookup, so it works under any PATH.
class ArgRecorder {
 public:
  ArgRecorder(const TempFolder& tmp, const std::string& name);
  const std::string& program() const { return program_; }
  const std::string& record() const { return record_; }
  // The arguments of the next run, once its record appears; nothing after
  // the timeout. The record is removed, ready for the next run.
  std::optional<std::string> WaitForRecord(int timeout_ms = 10000) const;
  bool HasRecord() const;

 private:
  std::string program_;
  std::string record_;
};

// The bytes a recorder writes for these arguments.
std::string RecordOf(const std::vector<std::string>& args);

// Sets PATH for the life of the object, then puts the old value back.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value);
  ~ScopedPath();
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::optional<std::string> saved_;
};

// File paths that a shell would take apart or act on if they reached it
// unquoted: spaces, quotes of both kinds, ';', $( ), back-quotes, '*', a
// leading '-', a line break, bytes above 127, an empty path, a path that
// holds a placeholder, and paths that only a second shell would act on (an
// array subscript holding $( ), a broken single quote). Those that would
// run something try to create a file in `canary_folder` whose name starts
// with "CANARY".
std::vector<std::string> HostileNames(const std::string& canary_folder);
// The CANARY files that exist in the folder (none, when nothing ran).
std::vector<std::string> CanariesIn(const std::string& canary_folder);

// Readable form of bytes for failure messages: \n, \0 and bytes outside
// printable ASCII as escapes.
std::string Visible(std::string_view bytes);

}  // namespace vexo::test
