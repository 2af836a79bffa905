#include "cli/Console.h"

#include "base/FileHelpers.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <istream>
#include <ostream>

namespace vexo {

Console::Console(std::istream& in, std::ostream& out, std::ostream& err, bool in_is_terminal, bool out_is_terminal,
                 bool err_is_terminal)
    : in_(in),
      out_(out),
      err_(err),
      in_is_terminal_(in_is_terminal),
      out_is_terminal_(out_is_terminal),
      err_is_terminal_(err_is_terminal) {}

bool Console::ReadLine(std::string& line) {
  line.clear();
  // A last line without "\n" still counts; only nothing at all fails.
  if (!std::getline(in_, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool Console::ReadSecretLine(std::string& line) { return ReadLine(line); }

namespace {

// The terminal's settings while the echo is off, for the signal handler.
struct termios g_saved_terminal {};
volatile std::sig_atomic_t g_echo_off = 0;

extern "C" void RestoreEchoAndDie(int sig) {
  if (g_echo_off) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Echo off for its lifetime; the previous handlers of the signals that end
// a program at the terminal come back with the echo.
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
    struct termios quiet = g_saved_terminal;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    struct sigaction sa {};
    sa.sa_handler = RestoreEchoAndDie;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old_int_);
    sigaction(SIGTERM, &sa, &old_term_);
    sigaction(SIGHUP, &sa, &old_hup_);
    sigaction(SIGQUIT, &sa, &old_quit_);
    g_echo_off = 1;
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    if (!active_) Restore();
  }
  ~EchoOff() {
    if (active_) Restore();
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  void Restore() {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
    g_echo_off = 0;
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGHUP, &old_hup_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }

  bool active_ = false;
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
  struct sigaction old_hup_ {};
  struct sigaction old_quit_ {};
};

}  // namespace

ProcessConsole::ProcessConsole()
    : Console(std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1,
              isatty(STDERR_FILENO) == 1) {}

namespace {

// Longest secret line kept; the rest of a longer line is read and dropped
// (a key is at most 64 characters, so what is kept is refused all the same).
constexpr std::size_t kSecretLineLimit = 4096;

// One line of standard input, byte by byte from the descriptor, so nothing
// after its "\n" is taken from whoever reads next.
bool ReadUnbufferedLine(std::string& line) {
  WipeBytes(line.data(), line.size());
  line.clear();
  line.reserve(kSecretLineLimit);
  std::array<char, kSecretLineLimit> buffer{};
  std::size_t kept = 0;
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    if (kept < buffer.size()) buffer[kept++] = c;
    c = 0;
  }
  if (kept > 0 && buffer[kept - 1] == '\r') --kept;
  line.append(buffer.data(), kept);
  WipeBytes(buffer.data(), buffer.size());
  return any;
}

}  // namespace

bool ProcessConsole::ReadSecretLine(std::string& line) {
  err().flush();
  if (!InIsTerminal()) return ReadUnbufferedLine(line);
  EchoOff quiet;
  return ReadUnbufferedLine(line);
}

}  // namespace vexo
