/*
 * Starts vexo as a child process with a filtered copy of this process's environment plus the
 * options' variables, feeds its standard input from a pipe or /dev/null, and collects both output
 * streams until they close or the time limit passes. The argument and environment arrays are built
 * before the fork, so the child only redirects descriptors, changes directory and calls execve.
 * The child exits with 126 when that setup fails and 127 when execve returns. The parent polls
 * both pipes, sends the optional signal once, kills the child at the deadline, then reaps it.
 */
#include "VexoRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vexo::test {

namespace {

// A prefix match, so "LC_" drops every LC_* variable.
bool Filtered(std::string_view entry) {
  // The language too: the child speaks English unless a test gives it one.
  for (std::string_view name : {"VEXOSAFE=", "VEXO_FIXED_TIME=", "VEXOSAFE_MASTER_KEY=", "LANG=", "LANGUAGE=", "LC_"}) {
    if (entry.substr(0, name.size()) == name) return true;
  }
  return false;
}

// Closes and marks `fd` as -1 at end of file or on a hard error, so the poll loop stops watching
// it. EINTR and EAGAIN leave it open for the next round.
void ReadSome(int& fd, std::string& into) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    close(fd);
    fd = -1;
  }
}

}  // namespace

const char* VexoPath() { return VEXO_CLI_PATH; }

VexoRun RunVexo(const std::vector<std::string>& args, const VexoRunOptions& options) {
  // Everything the child needs is built before the fork.
  std::vector<std::string> argv_text{VexoPath()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!Filtered(*e)) env_text.emplace_back(*e);
  }
  // Appended after the inherited variables, which have already lost every filtered name.
  for (const auto& [name, value] : options.env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in_pipe[2] = {-1, -1};
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the pipe ends out of the program. Only the copies dup2 puts at 0, 1 and 2
  // reach it.
  if (options.input && pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    const int in_fd = options.input ? in_pipe[0] : open("/dev/null", O_RDONLY);
    if (in_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0) _exit(126);
    if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  // Without these closes the parent's own write ends would keep the reads from ever seeing end of
  // file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  int in_fd = -1;
  if (options.input) {
    close(in_pipe[0]);
    in_fd = in_pipe[1];
    // Small inputs: the pipe takes them whole before the child reads. A
    // child that ends without reading them is no error here.
    const std::string& text = *options.input;
    if (!text.empty()) {
      // Ignored for the whole test process. A child already gone then makes write fail with EPIPE
      // instead of killing the test.
      signal(SIGPIPE, SIG_IGN);
      [[maybe_unused]] const ssize_t written = write(in_fd, text.data(), text.size());
    }
    if (!options.hold_input_open) {
      close(in_fd);
      in_fd = -1;
    }
  }

  VexoRun run;
  int out_fd = out_pipe[0];
  int err_fd = err_pipe[0];
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + std::chrono::seconds(options.time_limit_seconds);
  // A signal number of 0 means no signal is sent.
  bool signalled = options.signal_number == 0;
  while (out_fd >= 0 || err_fd >= 0) {
    if (!signalled && std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(options.signal_after_ms)) {
      kill(pid, options.signal_number);
      signalled = true;
    }
    pollfd fds[2];
    nfds_t count = 0;
    if (out_fd >= 0) fds[count++] = pollfd{out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[count++] = pollfd{err_fd, POLLIN, 0};
    // The 100 ms timeout lets the signal and deadline checks run even while the child prints
    // nothing.
    poll(fds, count, 100);
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == out_fd) {
        ReadSome(out_fd, run.out);
      } else {
        ReadSome(err_fd, run.err);
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
  }
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  if (in_fd >= 0) close(in_fd);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A timed-out run or one ended by a signal keeps exit_code at -1.
  if (!run.timed_out && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

}  // namespace vexo::test
