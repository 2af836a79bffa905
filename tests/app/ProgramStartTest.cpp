// The real programs as they start, seen from outside the process: core
// dumps are off before anything else happens, and the keys folder is
// checked and told about. Also the helpers that keep keys out of memory
// left behind.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Secrets.h"
#include "cli/VexoRunner.h"
#include "support/TempFolder.h"

extern char** environ;

namespace vexo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ------------------------------------------------------------ in the process

TEST(Secrets, DisableCoreDumpsLeavesNoCoreLimitAndNoDumpableProcess) {
  // In a child: the test process keeps its own limits.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_CORE, &limit);
    limit.rlim_cur = limit.rlim_max;  // the most allowed, not what the shell left
    setrlimit(RLIMIT_CORE, &limit);
    if (!DisableCoreDumps()) _exit(1);
    if (getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_cur != 0 || limit.rlim_max != 0) _exit(2);
    if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) _exit(3);
    // Nothing can raise the limit again.
    limit.rlim_cur = limit.rlim_max = 1 << 20;
    if (geteuid() != 0 && setrlimit(RLIMIT_CORE, &limit) == 0) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a step failed, 2: a core limit is left, 3: still dumpable, "
                                       "4: the limit could be raised again";
}

TEST(Secrets, WipeTextZerosTheWholeBuffer) {
  FixedText<16> text("LongSecretKey123");
  text.Assign("ab");  // the rest of the longer key stays behind a shorter value
  const TextSpan span = text.span();
  ASSERT_EQ(std::string_view(span.data + 3, 13), "gSecretKey123");
  WipeText(text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(std::string(span.data, 17), std::string(17, '\0'));
}

// -------------------------------------------------------- the real programs

// The values of /proc/PID/limits "Max core file size": soft and hard.
bool ReadCoreLimit(pid_t pid, std::string& soft, std::string& hard) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  const std::string_view name = "Max core file size";
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, name.size(), name) != 0) continue;
    std::istringstream values(line.substr(name.size()));
    return static_cast<bool>(values >> soft >> hard);
  }
  return false;
}

// Started as `uid` (when it differs from ours), with the most core file the
// hard limit allows and standard input a pipe that is held open, so a
// program that reads it waits.
class Started {
 public:
  Started(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& dir,
          uid_t uid) {
    std::vector<std::string> argv_text = args;
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).substr(0, 4) != "VEXO" && std::string_view(*e).substr(0, 12) != "QT_QPA_PLATF")
        env_text.emplace_back(*e);
    }
    env_text.insert(env_text.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int in_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      rlimit limit{};
      getrlimit(RLIMIT_CORE, &limit);
      limit.rlim_cur = limit.rlim_max;
      const int quiet = open("/dev/null", O_WRONLY);
      if (setrlimit(RLIMIT_CORE, &limit) != 0 || dup2(in_pipe[0], 0) < 0 || dup2(quiet, 1) < 0 ||
          dup2(quiet, 2) < 0)
        _exit(126);
      if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(in_pipe[0]);
    input_ = in_pipe[1];
  }
  ~Started() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  pid_t pid() const { return pid_; }
  // False once it has ended (its status is then kept).
  bool Running() {
    if (pid_ <= 0 || ended_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return !ended_;
  }
  // Closes its standard input and waits for it to end, at most `limit`.
  bool EndInput(std::chrono::seconds limit) {
    close(input_);
    input_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return ended_;
  }
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

struct Program {
  const char* name;
  std::vector<std::string> args;  // the program first; FILE: a file to work on
  std::vector<std::string> env;
  bool reads_input;  // ends once its standard input is closed
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

std::vector<Program> Programs() {
  std::vector<Program> programs{
      // Waits for the key on standard input, after the whole start-up.
      {"vexo", {test::VexoPath(), "encrypt", "--key-stdin", "FILE"}, {}, true},
  };
#ifdef VEXO_GUI_PATH
  // Waits in its main window.
  programs.push_back({"vexosafe", {VEXO_GUI_PATH}, {"QT_QPA_PLATFORM=offscreen"}, false});
#endif
  return programs;
}

class ProgramStart : public ::testing::TestWithParam<Program> {};

// Seen in /proc while it waits: no core file of any size, not even by
// raising the soft limit, and its /proc files belong to root, as those of a
// process that is not dumpable do. A test run as root runs the program as
// nobody (65534), since root owns its own /proc files either way.
TEST_P(ProgramStart, TurnsCoreDumpsOffFirst) {
  const Program& p = GetParam();
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &own), 0);
  if (own.rlim_max == 0) GTEST_SKIP() << "the hard core limit is 0 here already: nothing to see the program change";

  const uid_t uid = geteuid() == 0 ? 65534 : geteuid();
  test::TempFolder tmp;
  const std::string work = tmp.Path("work");
  fs::create_directory(work);
  tmp.WriteFile("work/plain.txt", "some text");
  for (const auto& entry : fs::recursive_directory_iterator(tmp.path()))
    ASSERT_EQ(lchown(entry.path().c_str(), uid, uid), 0);
  ASSERT_EQ(lchown(tmp.path().c_str(), uid, uid), 0);

  std::vector<std::string> args = p.args;
  for (std::string& a : args) {
    if (a == "FILE") a = work + "/plain.txt";
  }
  std::vector<std::string> env = p.env;
  env.push_back("VEXOSAFE=" + tmp.folder());
  env.push_back("HOME=" + tmp.path());
  Started program(args, env, work, uid);
  ASSERT_GT(program.pid(), 0);

  // Until it has come so far (at most a minute: a program that never turns
  // core dumps off fails here).
  std::string soft, hard;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (program.Running() && std::chrono::steady_clock::now() < deadline) {
    if (ReadCoreLimit(program.pid(), soft, hard) && soft == "0" && hard == "0") break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(program.Running()) << "it ended at start, status " << program.status();
  EXPECT_EQ(soft, "0");
  EXPECT_EQ(hard, "0");
  struct stat st {};
  ASSERT_EQ(stat(("/proc/" + std::to_string(program.pid()) + "/status").c_str(), &st), 0);
  ASSERT_NE(uid, 0u);
  EXPECT_EQ(st.st_uid, 0u) << "still dumpable: its /proc files belong to its user " << uid;
  EXPECT_TRUE(program.Running()) << "it was looked at while it waited";

  if (p.reads_input) {
    ASSERT_TRUE(program.EndInput(60s)) << "it did not end once its input was closed";
    EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == 3)
        << "ended by refusing the empty key, status " << program.status();
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramStart, ::testing::ValuesIn(Programs()),
                         [](const auto& info) { return std::string(info.param.name); });

// vexo at start: a refused keys folder is one line on standard error, and
// nothing is saved there or in the working directory.
#ifdef VEXO_GUI_PATH
// The signals the process catches, from /proc; 0 when it cannot be read.
std::uint64_t CaughtSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

// SIGTERM (as at logout), SIGHUP and SIGINT close the window as Quit would,
// and the program ends with 128 and the signal's number.
TEST(WindowStart, EndsCleanlyOnAStopSignal) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    test::TempFolder tmp;
    Started program({VEXO_GUI_PATH}, {"QT_QPA_PLATFORM=offscreen", "VEXOSAFE=" + tmp.folder(), "HOME=" + tmp.path()},
                    tmp.path(), geteuid());
    ASSERT_GT(program.pid(), 0);
    const std::uint64_t wanted = (std::uint64_t{1} << (SIGTERM - 1)) | (std::uint64_t{1} << (SIGHUP - 1)) |
                                 (std::uint64_t{1} << (SIGINT - 1));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (program.Running() && (CaughtSignals(program.pid()) & wanted) != wanted &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(program.Running()) << "it ended at start, status " << program.status();
    ASSERT_EQ(CaughtSignals(program.pid()) & wanted, wanted) << "the window catches none of the stop signals";
    ASSERT_EQ(kill(program.pid(), signal_number), 0);
    ASSERT_TRUE(program.EndInput(60s)) << "it did not end on the signal";
    EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == 128 + signal_number)
        << "status " << program.status();
  }
}
#endif

TEST(VexoStart, RefusesAKeysFolderThatIsALink) {
  test::TempFolder tmp;
  fs::create_directory(tmp.Path("work"));
  fs::create_directory(tmp.Path("elsewhere"));
  fs::permissions(tmp.Path("elsewhere"), fs::perms(0777));
  fs::create_directory_symlink(tmp.Path("elsewhere"), tmp.Path("keys"));
  const std::string refusal =
      "vexo: the keys folder " + tmp.folder() + "keys/ is a symbolic link: refused, no key is read or saved there\n";
  test::VexoRunOptions options;
  options.working_dir = tmp.Path("work");
  options.env = {{"VEXOSAFE", tmp.folder()}};

  const test::VexoRun list = test::RunVexo({"keys", "list"}, options);
  EXPECT_EQ(list.exit_code, 1) << "a refused keys folder is a refusal";
  EXPECT_EQ(list.out, "");
  EXPECT_EQ(list.err, refusal + "vexo keys list: no keys folder is in use; no key is listed\n");

  options.input = "NewKey1\n";
  const test::VexoRun save = test::RunVexo({"keys", "save", "fresh", "--key-stdin"}, options);
  EXPECT_EQ(save.exit_code, 1);
  EXPECT_EQ(save.err.substr(0, refusal.size()), refusal);
  EXPECT_TRUE(fs::is_empty(tmp.Path("elsewhere")));
  EXPECT_TRUE(fs::is_empty(tmp.Path("work")));
  EXPECT_EQ(fs::status(tmp.Path("elsewhere")).permissions(), fs::perms(0777));
}

// A keys folder open to others is made owner-only, told once in one line.
TEST(VexoStart, MakesAnOpenKeysFolderOwnerOnlyAndSaysSoOnce) {
  test::TempFolder tmp;
  fs::create_directory(tmp.Path("keys"));
  tmp.WriteFile("keys/home.key", "k");
  fs::permissions(tmp.Path("keys/home.key"), fs::perms(0644));
  fs::permissions(tmp.Path("keys"), fs::perms(0777));
  test::VexoRunOptions options;
  options.working_dir = tmp.path();
  options.env = {{"VEXOSAFE", tmp.folder()}};

  const std::string keys = tmp.folder() + "keys/";
  const test::VexoRun first = test::RunVexo({"keys", "list"}, options);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.out, "home\n");
  EXPECT_EQ(first.err, "vexo: made owner-only, as others could reach them: the keys folder " + keys +
                           " (now 0700); 1 key file in " + keys + " (now 0600): home.key\n");
  EXPECT_EQ(fs::status(tmp.Path("keys")).permissions(), fs::perms(0700));
  EXPECT_EQ(fs::status(tmp.Path("keys/home.key")).permissions(), fs::perms(0600));

  const test::VexoRun second = test::RunVexo({"keys", "list"}, options);
  EXPECT_EQ(second.out, "home\n");
  EXPECT_EQ(second.err, "");
}

}  // namespace
}  // namespace vexo
