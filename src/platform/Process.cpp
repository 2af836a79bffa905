#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace vexo {

namespace {

// Search path when PATH is unset, as the C library's exec functions use.
constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

bool HasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// argv for exec: the program as given, then the arguments. The strings stay
// owned by `storage`, which must outlive the vector.
std::vector<char*> MakeArgv(std::vector<std::string>& storage) {
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

void CloseQuietly(int fd) {
  if (fd >= 0) close(fd);
}

// Waits for a child, retrying interrupted waits. False when it cannot be
// waited for (already reaped, or SIGCHLD is ignored).
bool WaitFor(pid_t pid, int& status) {
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// A program found on the search path with its argument vector's strings
// (argv[0] is the program as given).
struct Command {
  std::string resolved;
  std::vector<std::string> storage;
};

// Nothing when the program is not found or an argument holds a zero byte
// (exec would cut it short).
std::optional<Command> Prepare(std::string_view program, const std::vector<std::string>& args) {
  Command command{FindProgram(program), {}};
  if (command.resolved.empty()) return std::nullopt;
  command.storage.reserve(args.size() + 1);
  command.storage.emplace_back(program);
  for (const std::string& a : args) {
    if (HasNul(a)) return std::nullopt;
    command.storage.push_back(a);
  }
  return command;
}

// posix_spawn with a clean signal state: nothing blocked and SIGPIPE back to
// its default, plus `extra_flags`. The error number, 0 when it started.
int SpawnClean(pid_t& pid, Command& command, const posix_spawn_file_actions_t* actions, short extra_flags) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra_flags));
  std::vector<char*> argv = MakeArgv(command.storage);
  const int rc = posix_spawn(&pid, command.resolved.c_str(), actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc;
}

}  // namespace

std::string FindProgram(std::string_view program, std::string_view search_path) {
  if (program.empty() || HasNul(program)) return {};
  if (program.find('/') != std::string_view::npos) return std::string(program);
  std::size_t start = 0;
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string_view::npos) end = search_path.size();
    // An empty entry is the working directory.
    std::string_view folder = search_path.substr(start, end - start);
    if (folder.empty()) folder = ".";
    std::string candidate;
    candidate.reserve(folder.size() + 1 + program.size());
    candidate.append(folder).append(1, '/').append(program);
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

std::string FindProgram(std::string_view program) {
  const char* path = std::getenv("PATH");
  return FindProgram(program, path ? std::string_view(path) : kDefaultSearchPath);
}

bool SpawnDetached(std::string_view program, const std::vector<std::string>& args) {
  std::optional<Command> command = Prepare(program, args);
  if (!command) return false;
  const std::string& resolved = command->resolved;
  std::vector<char*> argv = MakeArgv(command->storage);

  // The grandchild reports a failed exec through this pipe; a successful
  // exec closes it (close-on-exec) with nothing written.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;

  const pid_t child = fork();
  if (child < 0) {
    CloseQuietly(report[0]);
    CloseQuietly(report[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here: other threads of the parent
    // may have held locks at the moment of the fork.
    close(report[0]);
    const pid_t grandchild = fork();
    if (grandchild != 0) {
      if (grandchild < 0) {
        const int err = errno;
        (void)!write(report[1], &err, sizeof err);
      }
      _exit(grandchild < 0 ? 1 : 0);
    }
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, nullptr);
    execve(resolved.c_str(), argv.data(), environ);
    const int err = errno;
    (void)!write(report[1], &err, sizeof err);
    _exit(127);
  }

  close(report[1]);
  // The intermediate process exits at once; reaping it leaves no zombie, and
  // the program itself now belongs to init.
  int status = 0;
  const bool waited = WaitFor(child, status);
  int err = 0;
  ssize_t got;
  do {
    got = read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got != 0) return false;
  return !waited || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

bool OpenWithAssociatedProgram(std::string_view path) { return SpawnDetached("xdg-open", {std::string(path)}); }

std::unique_ptr<WatchedProgram> WatchedProgram::Start(std::string_view program,
                                                      const std::vector<std::string>& args) {
  std::optional<Command> command = Prepare(program, args);
  if (!command) return nullptr;
  pid_t pid = -1;
  // Its own session: a viewer it starts outlives a terminal we were run from.
  if (SpawnClean(pid, *command, nullptr, POSIX_SPAWN_SETSID) != 0) return nullptr;
  return std::make_unique<WatchedProgram>(pid);
}

WatchedProgram::State WatchedProgram::Poll() {
  if (state_ != State::kRunning) return state_;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return state_;
  if (r == pid_ && WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
  if (r == pid_ && WIFSIGNALED(status)) exit_status_ = 128 + WTERMSIG(status);
  state_ = exit_status_ == 0 ? State::kSucceeded : State::kFailed;
  return state_;
}

std::unique_ptr<WatchedProgram> OpenWatched(std::string_view path) {
  return WatchedProgram::Start("xdg-open", {std::string(path)});
}

std::optional<std::string> RunAndCapture(std::string_view program, const std::vector<std::string>& args,
                                         std::chrono::milliseconds timeout, std::size_t max_bytes) {
  using Clock = std::chrono::steady_clock;
  std::optional<Command> command = Prepare(program, args);
  if (!command) return std::nullopt;

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = SpawnClean(pid, *command, &actions, 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }

  const Clock::time_point deadline = Clock::now() + timeout;
  auto left_ms = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  };

  std::string text;
  bool ok = true;
  char buf[512];
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    const int ready = poll(&p, 1, left_ms());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      ok = false;  // timed out or poll failed
      break;
    }
    const ssize_t got = read(out[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of output (or an error: the status decides)
    if (text.size() + static_cast<std::size_t>(got) > max_bytes) {
      ok = false;
      break;
    }
    text.append(buf, static_cast<std::size_t>(got));
  }
  close(out[0]);

  // The output has ended; the program gets what is left of the time to exit.
  int status = 0;
  bool reaped = false;
  while (ok) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      reaped = true;
      break;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;  // not ours to wait for any more
    if (left_ms() == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!reaped) {
    kill(pid, SIGKILL);
    WaitFor(pid, status);
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace vexo
