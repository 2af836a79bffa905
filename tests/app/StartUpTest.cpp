#include "app/StartUp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <set>

#include "support/TempFolder.h"

namespace vexo {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) names.insert(e.path().string());
  return names;
}

struct StartUpTest : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();

  ProcessInputs Inputs(std::optional<std::string> vexosafe, std::vector<std::string> args = {"/usr/bin/vexosafe"}) {
    return ProcessInputs{tmp.path() + "/work", std::move(vexosafe), std::move(args)};
  }
};

TEST_F(StartUpTest, WorkingDirectoryIsTheBaseWhenVexosafeIsUnset) {
  fs::create_directory(tmp.Path("work"));
  StartUpCore(*state, Inputs(std::nullopt));
  const std::string base = tmp.path() + "/work/";
  EXPECT_EQ(state->current_dir, base);
  EXPECT_EQ(state->env_base, "");
  EXPECT_EQ(state->base_folder, base);
  EXPECT_EQ(state->settings_folder, base + "settings/");
  EXPECT_EQ(state->keys_folder, base + "keys/");
  EXPECT_EQ(state->log_folder, base + "log/");
  EXPECT_EQ(state->help_folder, base);
  EXPECT_EQ(state->notepad_path, base + "settings/notepad.txt");
  EXPECT_EQ(state->process_cmd_path, base + "settings/process_cmd.cmd");
  for (const char* sub : {"settings", "keys", "log"}) EXPECT_TRUE(fs::is_directory(base + sub)) << sub;
  struct stat st {};
  ASSERT_EQ(stat((base + "keys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "key files are for their owner only";
}

TEST_F(StartUpTest, RootWorkingDirectoryGetsOneSlash) {
  // VEXOSAFE points into the temporary folder: the root is not ours to fill.
  ProcessInputs in{"/", tmp.folder(), {"vexosafe"}};
  ResolveFolders(*state, in);
  EXPECT_EQ(state->current_dir, "/");
  EXPECT_EQ(state->base_folder, tmp.folder());
}

TEST_F(StartUpTest, VexosafeIsUsedUnchanged) {
  const std::string data = tmp.path() + "/Data";
  fs::create_directory(data);
  StartUpCore(*state, Inputs(data + "/"));
  EXPECT_EQ(state->base_folder, data + "/");
  EXPECT_EQ(state->env_base, data + "/");
  EXPECT_TRUE(fs::is_directory(data + "/settings"));

  // Without the trailing '/', the folder names run on.
  auto second = std::make_unique<ProgramState>();
  StartUpCore(*second, Inputs(data));
  EXPECT_EQ(second->settings_folder, data + "settings/");
  EXPECT_EQ(second->keys_folder, data + "keys/");
  EXPECT_EQ(second->log_folder, data + "log/");
  EXPECT_TRUE(fs::is_directory(data + "settings"));
}

TEST_F(StartUpTest, SecondStartChangesNothingOnDisk) {
  fs::create_directory(tmp.Path("work"));
  StartUpCore(*state, Inputs(std::nullopt));
  const auto before = Tree(tmp.path());
  auto again = std::make_unique<ProgramState>();
  StartUpCore(*again, Inputs(std::nullopt));
  EXPECT_EQ(Tree(tmp.path()), before);
}

TEST_F(StartUpTest, OverlongInputsNeverOverrunAField) {
  // A VEXOSAFE of 2000 characters or more is ignored; a base folder too long
  // for the settings paths leaves those paths empty rather than cut.
  fs::create_directory(tmp.Path("work"));
  StartUpCore(*state, Inputs(std::string(2000, 'x')));
  EXPECT_EQ(state->env_base, "");
  EXPECT_EQ(state->base_folder, tmp.path() + "/work/");

  // (A name this long cannot be created; start-up does not report that.)
  const std::string long_base = tmp.folder() + std::string(996 - tmp.folder().size(), 'y');
  auto s2 = std::make_unique<ProgramState>();
  StartUpCore(*s2, Inputs(long_base));
  EXPECT_EQ(s2->base_folder.size(), 996u);
  EXPECT_EQ(s2->settings_folder, "");
  EXPECT_EQ(s2->keys_folder, "");
  EXPECT_EQ(s2->log_folder, long_base + "log/");

  // A working directory too long for its field leaves it empty (VEXOSAFE
  // keeps the folders in the temporary folder).
  auto s3 = std::make_unique<ProgramState>();
  ProcessInputs deep{std::string(1200, 'z'), tmp.folder(), {"vexosafe"}};
  ResolveFolders(*s3, deep);
  EXPECT_EQ(s3->current_dir, "");
  EXPECT_EQ(s3->base_folder, tmp.folder());
}

struct CommandLineCase {
  std::vector<std::string> args;
  std::string file_to_decrypt;
  std::string cmdline;
  std::string p02;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, Parses) {
  const auto& c = GetParam();
  auto s = std::make_unique<ProgramState>();
  ReadCommandLine(*s, c.args);
  EXPECT_EQ(s->file_to_decrypt, c.file_to_decrypt);
  EXPECT_EQ(s->cmdline, c.cmdline);
  EXPECT_EQ(s->cmdline_params[1], c.p02);
  EXPECT_EQ(s->cmdline_params[0], c.args[0]);
  EXPECT_EQ(s->cmdline_initial, JoinCommandLine(c.args));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CommandLineCase{{"/bin/vexosafe"}, "", "/bin/vexosafe", ""},
        CommandLineCase{{"/bin/vexosafe", "-FTD=/x/a.txt.vxo"}, "/x/a.txt.vxo", "/bin/vexosafe,-FTD=/x/a.txt.vxo",
                        "-FTD=/x/a.txt.vxo"},
        // One argument with a space: quoted on the rebuilt line, whole in the path.
        CommandLineCase{{"/bin/vexosafe", "-ftd=/My Files/a.doc.vxo"}, "/My Files/a.doc.vxo",
                        "/bin/vexosafe,-ftd=/My Files/a.doc.vxo", "-ftd=/My Files/a.doc.vxo"},
        // Split by the shell: only the first part names the file.
        CommandLineCase{{"/bin/vexosafe", "-ftd=/My", "Files/a.doc.vxo"}, "/My",
                        "/bin/vexosafe,-ftd=/My,Files/a.doc.vxo", "-ftd=/My"},
        // Commas and equals signs are part of a file name.
        CommandLineCase{{"/bin/vexosafe", "-ftd=/x/a,b=c.vxo"}, "/x/a,b=c.vxo", "/bin/vexosafe,-ftd=/x/a,b=c.vxo",
                        "-ftd=/x/a"},
        // An empty path, or the switch anywhere after the first argument: nothing.
        CommandLineCase{{"/bin/vexosafe", "-ftd="}, "", "/bin/vexosafe,-ftd=", "-ftd="},
        CommandLineCase{{"/bin/vexosafe", "x", "-ftd=/a.vxo"}, "", "/bin/vexosafe,x,-ftd=/a.vxo", "x"},
        CommandLineCase{{"/bin/vexosafe", "-ftdx=/a.vxo"}, "", "/bin/vexosafe,-ftdx=/a.vxo", "-ftdx=/a.vxo"}));

TEST(CommandLine, OnlyEightFieldsAndOverlongLinesAreRefused) {
  auto s = std::make_unique<ProgramState>();
  std::vector<std::string> args{"p"};
  for (char c = '2'; c <= '9'; ++c) args.push_back(std::string{'a', c});
  args.push_back("a10");
  ReadCommandLine(*s, args);
  EXPECT_EQ(s->cmdline_params[7], "a8");

  auto big = std::make_unique<ProgramState>();
  ReadCommandLine(*big, {"p", "-ftd=/" + std::string(2500, 'q')});
  EXPECT_EQ(big->cmdline, "");  // longer than its 2000 characters
  EXPECT_EQ(big->cmdline_initial.size(), 2508u);
  EXPECT_EQ(big->file_to_decrypt, "");  // longer than its 1000 characters
}

}  // namespace
}  // namespace vexo
