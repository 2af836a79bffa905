// Many files in one vexo run, as alone: the same refusals, in the order the
// files were given, and what only a run can get wrong (one output made
// twice, an output of the run taken as an input) refused before any work.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "VexoFixture.h"
#include "support/FileFaults.h"

namespace vexo::test {
namespace {

class BatchTable;

struct BatchCase {
  const char* name;
  std::function<void(BatchTable&)> setup;
  std::vector<std::string> args;  // after the key, which comes from standard input
  std::vector<std::string> lines;  // each found in standard error, in this order
  int exit_code;
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class BatchTable : public VexoCommand, public ::testing::WithParamInterface<BatchCase> {
 public:
  void Encrypted(const std::string& name, const std::string& bytes) {
    Write(name, bytes);
    ASSERT_EQ(Vexo({"encrypt", "--key-stdin", name}, "Key1\n").exit_code, 0);
    ASSERT_EQ(std::remove(At(name).c_str()), 0);
  }
  void Folder(const std::string& name) {
    ASSERT_EQ(mkdir(At(name).c_str(), 0755), 0);
    Write(name + "/a", "alpha");
    Write(name + "/b", "beta");
  }
  using VexoCommand::At;
  using VexoCommand::Write;
};

TEST_P(BatchTable, TellsEachFileInItsTurn) {
  const BatchCase& c = GetParam();
  c.setup(*this);
  if (HasFatalFailure()) return;
  std::vector<std::string> args = {c.args.front(), "--key-stdin", "-v"};
  args.insert(args.end(), c.args.begin() + 1, c.args.end());
  const VexoRun run = Vexo(args, "Key1\n");
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  std::size_t at = 0;
  for (const std::string& line : c.lines) {
    const std::size_t found = run.err.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << run.err;
    at = found + line.size();
  }
  // Whatever was refused, nothing unfinished is left behind.
  EXPECT_EQ(IncompleteFiles(tmp_.path()), 0);
}

const std::string kDone = ": Encryption Completed.  Bytes Processed = ";
const std::string kDecrypted = ": Decryption Completed.   Bytes Processed = ";
const std::string kTaken = "RESULTING File Already Made By This Run: ";
const std::string kMadeHere = "ORIGINAL File Is Made By This Run: ";

INSTANTIATE_TEST_SUITE_P(
    Runs, BatchTable,
    ::testing::Values(
        BatchCase{"TheSameFileTwice", [](BatchTable& t) { t.Write("f1", "one"); },
                  {"encrypt", "f1", "f1"},
                  {"f1" + kDone + "3", kTaken + "f1.vxo\nIs Already The RESULTING File Of f1, Given Earlier In This Run.",
                   "f1: Encryption Routine NOT Completed",
                   "vexo: 2 files: 1 done, 1 refused, 0 failed, 0 skipped\n  refused: f1: " + std::string(kTaken.substr(0, kTaken.size() - 2))},
                  1},
        BatchCase{"AFolderTwice", [](BatchTable& t) { t.Folder("d"); },
                  {"encrypt", "-r", "d", "d/"},
                  {"d/a" + kDone, "d/b" + kDone, kTaken + "d/a.vxo", kTaken + "d/b.vxo",
                   "vexo: 4 files: 2 done, 2 refused, 0 failed, 0 skipped\n"},
                  1},
        BatchCase{"AFolderAndAFileInIt", [](BatchTable& t) { t.Folder("d"); },
                  {"encrypt", "-r", "d", "d/b"},
                  {"d/a" + kDone, "d/b" + kDone, kTaken + "d/b.vxo\nIs Already The RESULTING File Of d/b,",
                   "vexo: 3 files: 2 done, 1 refused, 0 failed, 0 skipped\n"},
                  1},
        BatchCase{"TwoNamesOneOutput",
                  [](BatchTable& t) {
                    t.Encrypted("x", "ex");
                    ASSERT_EQ(std::rename(t.At("x.vxo").c_str(), t.At("x.VXO").c_str()), 0);
                    t.Encrypted("x", "ex");
                  },
                  {"decrypt", "x.vxo", "x.VXO"},
                  {"x.vxo" + kDecrypted + "32", kTaken + "x\nIs Already The RESULTING File Of x.vxo,",
                   "x.VXO: Decryption Routine NOT Completed",
                   "vexo: 2 files: 1 done, 1 refused, 0 failed, 0 skipped\n"},
                  1},
        BatchCase{"AnOutputOfTheRunGivenLater", [](BatchTable& t) { t.Write("f1", "one"); },
                  {"encrypt", "f1", "f1.vxo"},
                  {"f1" + kDone + "3", kMadeHere + "f1.vxo\nIs The RESULTING File Of f1, Made By This Run.",
                   "vexo: 2 files: 1 done, 1 refused, 0 failed, 0 skipped\n"},
                  1},
        BatchCase{"ADamagedFileIsRefused",
                  [](BatchTable& t) {
                    t.Encrypted("good", "fine");
                    t.Encrypted("cut", std::string(100, 'c'));
                    ASSERT_EQ(truncate(t.At("cut.vxo").c_str(), 90), 0);
                  },
                  {"decrypt", "cut.vxo", "good.vxo"},
                  {"cut.vxo: Decryption Routine NOT Completed", "good.vxo" + kDecrypted + "32",
                   "vexo: 2 files: 1 done, 1 refused, 0 failed, 0 skipped\n  refused: cut.vxo: "},
                  1},
        BatchCase{"AMissingFileInItsPlace",
                  [](BatchTable& t) {
                    t.Write("f1", "one");
                    t.Write("f33", "thirty-three");
                  },
                  {"encrypt", "f1", "missing", "f33"},
                  {"f1" + kDone + "3", "ORIGINAL File Does NOT Exist  : missing\nmissing: Encryption Routine NOT Completed",
                   "f33" + kDone + "12", "vexo: 3 files: 2 done, 1 refused, 0 failed, 0 skipped\n"},
                  1}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

// A file of the user's own that is merely named like an unfinished output is
// named even without -v; the other skipped files are named with -v.
TEST_F(VexoCommand, SkippedFilesAreNamedWithTheirReason) {
  ASSERT_EQ(mkdir(At("d").c_str(), 0755), 0);
  Write("d/report.incomplete-abcdef", "mine");
  Write("d/old.vxo", "x");
  Write("d/plain", "p");
  VexoRun run = Vexo({"encrypt", "-r", "--key-stdin", "d"}, "Key1\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err,
            "d/report.incomplete-abcdef: skipped: named like an unfinished output of an interrupted run; rename it "
            "to include it\n");
  ASSERT_EQ(std::remove(At("d/plain.vxo").c_str()), 0);
  run = Vexo({"encrypt", "-r", "-v", "--key-stdin", "d"}, "Key1\n");
  EXPECT_NE(run.err.find("d/old.vxo: skipped: not a file of this kind\n"), std::string::npos) << run.err;
}

// -q leaves out progress and success, never a warning about the result: a
// file of whole blocks decrypted with a wrong key replaces its output with
// meaningless bytes, and says that its key could not be checked.
TEST_F(VexoCommand, QuietStillWarnsOfAKeyThatCouldNotBeChecked) {
  Write("blocks", std::string(64, 'b'));
  ASSERT_EQ(Vexo({"encrypt", "--key-stdin", "blocks"}, "Right1\n").exit_code, 0);
  const VexoRun run = Vexo({"decrypt", "--force", "-q", "--key-stdin", "blocks.vxo"}, "Wrong1\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err,
            "blocks.vxo: note: this file's length leaves nothing to check the key against; if the key was wrong, "
            "the result is meaningless bytes\n");
}

// Every failure with its reason, known as early as it can be.
// A name longer than the folder allows is refused before any work.
TEST_F(VexoCommand, AnOutputNameTooLongIsRefusedBeforeAnyWork) {
  const std::string name(252, 'n');
  Write(name, "some bytes");
  const VexoRun run = Vexo({"encrypt", "--key-stdin", name}, "Key1\n");
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("RESULTING File Name Too Long: " + name + ".vxo\nIts Name Needs 256 Bytes (With The Ending "
                         "Of Its Unfinished File), But This Folder Allows Names Of At Most 255 Bytes."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(IncompleteFiles(tmp_.path()), 0);
}

// A full disk says so for every file it stops, each with the system's reason.
TEST_F(VexoCommand, AFullDiskGivesEveryFileItStopsItsReason) {
  const std::string small = At("small");
  ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=96k") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
  // 60 KiB of originals leave room for one output of 20 KB, not three.
  for (const char* name : {"small/a", "small/b", "small/c"}) Write(name, Pattern(20000));
  VexoRun run = Vexo({"encrypt", "--key-stdin", "small/a", "small/b", "small/c"}, "Key1\n");
  umount(small.c_str());
  EXPECT_EQ(run.exit_code, 1) << run.err;
  // The files cannot all fit: each one that does not is named with why.
  std::size_t failed = 0;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  failed: ", 0) != 0) continue;
    ++failed;
    EXPECT_NE(line.find("(No space left on device)"), std::string::npos) << line;
  }
  EXPECT_GE(failed, 2u) << run.err;
  EXPECT_EQ(run.err.find("Problem Writing To File.\n"), std::string::npos) << run.err;
}

// Bytes that went to standard output before a stop cannot be taken back:
// the message says the output is incomplete.
TEST_F(VexoCommand, AStopAfterBytesWentToStandardOutputSaysTheOutputIsIncomplete) {
  tmp_.MakeSparseFile("big.bin", 64 << 20);
  const VexoRun run = VexoStoppedBy(SIGINT, {"encrypt", "--key-stdin", "-o", "-", "big.bin"});
  EXPECT_EQ(run.exit_code, 130) << run.err;
  ASSERT_FALSE(run.out.empty());
  EXPECT_NE(run.err.find("big.bin: stopped by signal 2; the output is incomplete"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("nothing was written"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vexo::test
