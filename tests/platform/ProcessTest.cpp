/*
 * Tests the process helpers. FindProgram resolves a name over a PATH-style list, and SpawnDetached
 * starts a program with exact arguments, no shell and no child left behind.
 * OpenWithAssociatedProgram hands a path to xdg-open, RunAndCapture collects standard output under
 * a time and size limit, and WatchedProgram reports how a program it started ended. The fixture
 * puts a temporary bin folder first on PATH, ahead of /usr/bin and /bin, so scripts written there
 * replace tools of the same name while sh and sleep still resolve. Detached programs finish on
 * their own, so their recorded output is polled with WaitForLines.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <thread>
#include <csignal>

#include "StandIns.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;

struct ProcessTest : ::testing::Test {
  test::SavedEnvironment env{{"PATH"}};
  TempFolder tmp;
  std::string bin = tmp.Path("bin");

  void SetUp() override {
    std::filesystem::create_directory(bin);
    // The fixture's bin comes first, so its scripts are found before any system program of the
    // same name.
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
  }
  std::string Script(const std::string& name, const std::string& body) {
    return test::WriteScript(tmp, "bin/" + name, body);
  }
};

TEST_F(ProcessTest, FindProgramSearchesLikeExec) {
  const std::string a = tmp.Path("a");
  const std::string b = tmp.Path("b");
  // Only an executable regular file matches: the folder a/tool and the non-executable a/plain are
  // passed over for the scripts in b.
  std::filesystem::create_directories(a + "/tool");  // a folder of that name is no program
  std::filesystem::create_directories(b);
  test::WriteScript(tmp, "b/tool", "exit 0\n");
  tmp.WriteFile("a/plain", "not executable");
  test::WriteScript(tmp, "b/plain", "exit 0\n");
  const std::string path = a + ":" + b;
  EXPECT_EQ(FindProgram("tool", path), b + "/tool");
  EXPECT_EQ(FindProgram("plain", path), b + "/plain");
  EXPECT_EQ(FindProgram("missing", path), "");
  EXPECT_EQ(FindProgram("./x/y", path), "./x/y") << "a name with '/' is not searched";
  EXPECT_EQ(FindProgram("", path), "");
}

TEST_F(ProcessTest, SpawnDetachedHandsEachArgumentOverUntouched) {
  const std::string record = tmp.Path("args.txt");
  test::WriteRecorder(tmp, "bin/recorder", record);
  const std::vector<std::string> args{"two words",       "it's \"quoted\"",  "x; touch " + tmp.Path("pwned"),
                                      "$(touch " + tmp.Path("pwned2") + ")", "*", "", "`id`"};
  // Each argument must reach the program as one exact argv entry, including the empty one and text
  // a shell would split, expand or run.
  ASSERT_TRUE(SpawnDetached("recorder", args));
  const auto lines = test::WaitForLines(record);
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, args);
  // Neither touch ran, so no argument was handed to a shell.
  EXPECT_FALSE(TempFolder::Exists(tmp.Path("pwned")));
  EXPECT_FALSE(TempFolder::Exists(tmp.Path("pwned2")));
}

TEST_F(ProcessTest, SpawnDetachedNeverGoesThroughAShell) {
  // Through a shell this would run `true` and create the file.
  const std::string marker = tmp.Path("marker");
  // The whole string is taken as one program name, which no PATH folder holds, so the call fails
  // and nothing runs.
  EXPECT_FALSE(SpawnDetached("true; touch " + marker, {}));
  EXPECT_FALSE(SpawnDetached("no-such-program-here", {"x"}));
  EXPECT_FALSE(SpawnDetached("", {}));
  const std::string not_executable = tmp.WriteFile("bin/plain", "#!/bin/sh\ntouch '" + marker + "'\n");
  // A name with '/' is used as given, but the file has no execute permission, so it must not run
  // despite its shebang line.
  EXPECT_FALSE(SpawnDetached(not_executable, {}));
  EXPECT_FALSE(SpawnDetached("recorder", {std::string("a\0b", 3)})) << "an argument exec would cut short";
  // None of the failed calls above ran the script's or the command's touch.
  EXPECT_FALSE(TempFolder::Exists(marker));
}

TEST_F(ProcessTest, SpawnDetachedLeavesNoChildBehind) {
  const std::string record = tmp.Path("done.txt");
  test::WriteRecorder(tmp, "bin/recorder", record);
  ASSERT_TRUE(SpawnDetached("recorder", {"x"}));
  ASSERT_TRUE(test::WaitForLines(record));
  // The intermediate process was reaped and the program is not ours: there
  // is no child of this process left to wait for, zombie or not.
  int status = 0;
  // waitpid(-1, WNOHANG) returns 0 while any child is still running and -1 with ECHILD only when
  // this process has none at all.
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(ProcessTest, OpenWithAssociatedProgramRunsXdgOpenWithThePath) {
  const std::string record = tmp.Path("opened.txt");
  test::WriteRecorder(tmp, "bin/xdg-open", record);
  // Spaces, quotes, a semicolon and a command substitution must all arrive as one argument,
  // exactly as written.
  const std::string path = "/home/me/My Docs/it's; \"x\" $(rm -rf ~).pdf";
  ASSERT_TRUE(OpenWithAssociatedProgram(path));
  const auto lines = test::WaitForLines(record);
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, std::vector<std::string>{path});
}

TEST_F(ProcessTest, RunAndCaptureGivesStandardOutput) {
  Script("talker", "printf 'out %s\\n' \"$1\"\necho err >&2\n");
  // Only standard output is kept, so the 'err' line on stderr is not part of the result; the 8
  // bytes printed are well under the 100-byte limit.
  EXPECT_EQ(RunAndCapture("talker", {"a b"}, 5s, 100), "out a b\n");
  Script("failer", "echo partial\nexit 3\n");
  EXPECT_EQ(RunAndCapture("failer", {}, 5s, 100), std::nullopt) << "a failed run gives nothing";
  // 'out ', 200 x's and a newline make 205 bytes, over the 100-byte limit, so nothing is returned.
  EXPECT_EQ(RunAndCapture("talker", {std::string(200, 'x')}, 5s, 100), std::nullopt) << "too much output";
  EXPECT_EQ(RunAndCapture("no-such-program-here", {}, 5s, 100), std::nullopt);
}

TEST_F(ProcessTest, RunAndCaptureKillsAProgramPastItsTime) {
  // sleeper keeps the output pipe open while quiet-sleeper sends its output to /dev/null, so the
  // timeout must fire whether or not the pipe is still open.
  Script("sleeper", "exec sleep 30\n");
  Script("quiet-sleeper", "exec sleep 30 >/dev/null\n");
  for (const char* name : {"sleeper", "quiet-sleeper"}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunAndCapture(name, {}, 300ms, 100), std::nullopt) << name;
    // The 5-second bound only shows that the 30-second sleep was cut short after the 300 ms limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << name;
  }
  int status = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "the killed program was reaped";
}

// A watched program's end: how it ended, and its status as a shell tells it.
TEST_F(ProcessTest, AWatchedProgramTellsHowItEnded) {
  // Script name, body, expected end state and shell-style status; a death by signal reports 128
  // plus the signal number.
  const std::tuple<const char*, const char*, WatchedProgram::State, int> cases[] = {
      {"fine", "exit 0\n", WatchedProgram::State::kSucceeded, 0},
      {"no-handler", "exit 3\n", WatchedProgram::State::kFailed, 3},
      {"killed", "kill -TERM $$\n", WatchedProgram::State::kFailed, 128 + SIGTERM},
  };
  for (const auto& [name, body, state, status] : cases) {
    Script(name, body);
    std::unique_ptr<WatchedProgram> watched = WatchedProgram::Start(name, {});
    ASSERT_NE(watched, nullptr) << name;
    WatchedProgram::State got;
    while ((got = watched->Poll()) == WatchedProgram::State::kRunning) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(got, state) << name;
    EXPECT_EQ(watched->exit_status(), status) << name;
  }
  // A name not found on PATH gives no WatchedProgram at all.
  EXPECT_EQ(WatchedProgram::Start("not-a-program-here", {}), nullptr);
}

}  // namespace
}  // namespace vexo
