// Starting other programs: always a program and an argument vector handed
// straight to the system, never a command line for a shell to interpret, so
// a file name with spaces, quotes or ';' stays one argument.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

// Where `program` would be run from: itself when it holds a '/', else the
// first executable regular file of that name in the folders of `search_path`
// (a PATH value; an empty entry is the working directory). Empty when none.
std::string FindProgram(std::string_view program, std::string_view search_path);
// The same with the process's PATH (or the system's default when unset).
std::string FindProgram(std::string_view program);

// Starts program with args (argv[0] is the program as given) and does not
// wait for it: it runs as the child of an intermediate process that exits at
// once, so it is never left behind as a zombie of ours. True when the
// program was found and started.
bool SpawnDetached(std::string_view program, const std::vector<std::string>& args);

// Opens a file with the program the desktop associates with its type.
bool OpenWithAssociatedProgram(std::string_view path);

// A program started as our own child, so its exit status can be seen: an
// opener that finds no program for a file says so only by that status.
// Poll never blocks. A watch dropped while the program runs leaves it
// running.
class WatchedProgram {
 public:
  enum class State { kRunning, kSucceeded, kFailed };
  // Null when the program could not be found or started.
  static std::unique_ptr<WatchedProgram> Start(std::string_view program, const std::vector<std::string>& args);
  explicit WatchedProgram(int pid) : pid_(pid) {}
  WatchedProgram(const WatchedProgram&) = delete;
  WatchedProgram& operator=(const WatchedProgram&) = delete;
  // kSucceeded once it exited with status 0, kFailed once it exited otherwise
  // (or cannot be waited for); kRunning before.
  State Poll();
  // Once it has ended: its exit status, or 128 plus the signal that ended
  // it (as a shell tells it); -1 when it could not be waited for.
  int exit_status() const { return exit_status_; }

 private:
  int pid_;
  State state_ = State::kRunning;
  int exit_status_ = -1;
};
// xdg-open on a file, watched.
std::unique_ptr<WatchedProgram> OpenWatched(std::string_view path);

// Runs program with args and gives back what it wrote to its standard
// output, when it exited with status 0 within `timeout` and wrote at most
// `max_bytes`. Nothing otherwise; a program still running at the deadline
// is killed. Standard input and error are the null device.
std::optional<std::string> RunAndCapture(std::string_view program, const std::vector<std::string>& args,
                                         std::chrono::milliseconds timeout, std::size_t max_bytes);

}  // namespace vexo
