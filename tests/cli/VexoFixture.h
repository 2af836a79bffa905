// The fixture of the tests that run the real vexo program: a folder of its
// own with a base folder in it, and a fixed clock.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CliTestSupport.h"
#include "VexoRunner.h"
#include "support/TempFolder.h"

namespace vexo::test {

class VexoCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = tmp_.folder() + "base/";
    ASSERT_EQ(mkdir(base_.c_str(), 0755), 0);
  }

  // Runs vexo in the test's folder, dated by the clock hook.
  VexoRun Vexo(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt,
               bool hold_input_open = false) {
    VexoRunOptions options;
    options.working_dir = tmp_.path();
    options.env = {{"VEXOSAFE", base_}, {"VEXO_FIXED_TIME", kFixedTimeText}};
    options.input = std::move(input);
    options.hold_input_open = hold_input_open;
    VexoRun run = RunVexo(args, options);
    EXPECT_FALSE(run.timed_out) << "vexo waited for input: " << Describe(args);
    return run;
  }

  // Runs vexo with the reference engine (slow enough to be caught in the
  // middle of a job), the key Key1 on standard input, and `signal_number`
  // sent half a second after the start.
  VexoRun VexoStoppedBy(int signal_number, const std::vector<std::string>& args) {
    VexoRunOptions options;
    options.working_dir = tmp_.path();
    options.env = {{"VEXOSAFE", base_}, {"VEXO_CIPHER_ENGINE", "reference"}};
    options.input = "Key1\n";
    options.signal_number = signal_number;
    options.signal_after_ms = 500;
    return RunVexo(args, options);
  }

  // A key saved through the command itself.
  void SaveKey(const std::string& nickname, const std::string& key) {
    const VexoRun run = Vexo({"keys", "save", nickname, "--key-stdin"}, key + "\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  std::string At(std::string_view name) const { return tmp_.Path(name); }
  std::string Write(std::string_view name, std::string_view bytes) const { return tmp_.WriteFile(name, bytes); }
  static std::string Read(const std::string& path) { return TempFolder::ReadFile(path); }
  static bool Exists(const std::string& path) { return TempFolder::Exists(path); }

  static std::string Describe(const std::vector<std::string>& args) {
    std::string text = "vexo";
    for (const std::string& a : args) text += " " + a;
    return text;
  }

  TempFolder tmp_;
  std::string base_;
};

}  // namespace vexo::test
