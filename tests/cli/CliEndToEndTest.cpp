// The vexo program run as a user's script runs it: a child process with its
// own base folder, standard input from a pipe or /dev/null, so that nothing
// is a terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "VexoFixture.h"
#include "VexoRunner.h"
#include "support/FileFaults.h"
#include "support/TempFolder.h"

namespace vexo::test {
namespace {

TEST_F(VexoCommand, SeveralFilesMakeTheRoundTripInOneCallEach) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty.bin", ""}, {"five.txt", "hello"}, {"two_blocks.bin", Pattern(64)}, {"many.bin", Pattern(25000)}};
  // Each loop pass appends one name, so both commands take every file after their options.
  std::vector<std::string> encrypt = {"encrypt", "--key-stdin"};
  std::vector<std::string> decrypt = {"decrypt", "--key-stdin"};
  for (const auto& [name, bytes] : files) {
    Write(name, bytes);
    encrypt.push_back(name);
    decrypt.push_back(name + ".vxo");
  }

  // The key comes as one line on standard input; both runs must be given the same line for the
  // round trip to work.
  VexoRun run = Vexo(encrypt, "Round7\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Nothing but errors when standard error is not a terminal.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");
  // The originals are removed so that decrypt can write them again; otherwise an existing output
  // would be refused.
  for (const auto& [name, bytes] : files) ASSERT_EQ(std::remove(At(name).c_str()), 0) << name;

  run = Vexo(decrypt, "Round7\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Only a note for each file that has no fill bytes to check the key by.
  const std::string note = ": note: this file's length leaves nothing to check the key against; if the key was "
                           "wrong, the result is meaningless bytes\n";
  // The expected text holds exactly two notes, in argument order. A note for the 5-byte or the
  // 25000-byte file would break the equality.
  EXPECT_EQ(run.err, "empty.bin.vxo" + note + "two_blocks.bin.vxo" + note);
  for (const auto& [name, bytes] : files) EXPECT_EQ(Read(At(name)), bytes) << name;
}

TEST_F(VexoCommand, EncryptWritesTheBytesOfTheJobRunDirectly) {
  SaveKey("home", "abc");
  // Write returns the path it wrote, so EncryptDirectly below reads the same original the command
  // reads.
  const std::string original = Write("same.bin", Pattern(1000));
  struct Source {
    std::vector<std::string> args;
    std::optional<std::string> input;
    // The command run with -k is expected to record "home.key". The run with the key on standard
    // input records an empty nickname.
    std::string header_nickname;  // the job's nickname input
  };
  const Source sources[] = {
      {{"encrypt", "same.bin", "--key-stdin"}, "abc\r\n", ""},
      {{"encrypt", "same.bin", "-k", "home"}, std::nullopt, "home.key"},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(Describe(s.args));
    // Both outputs are removed before each pass, so the second pass never meets an output left by
    // the first.
    std::remove(At("same.bin.vxo").c_str());
    std::remove(At("direct.vxo").c_str());
    const VexoRun run = Vexo(s.args, s.input);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The direct job gets the same key and the nickname the command is expected to record. Byte
    // equality then shows that the command adds nothing to the job's own output.
    ASSERT_EQ(EncryptDirectly(original, At("direct.vxo"), "abc", s.header_nickname), JobResult::kOk);
    const std::string by_command = Read(At("same.bin.vxo"));
    // 1000 bytes of data plus a header must exceed 1024, so an empty or truncated output cannot
    // pass.
    EXPECT_GT(by_command.size(), 1024u);
    EXPECT_TRUE(by_command == Read(At("direct.vxo")));
  }
}

TEST_F(VexoCommand, KeyFromStandardInputAndFromASavedNickname) {
  SaveKey("home", "Home1");
  struct stat st {};
  ASSERT_EQ(stat((base_ + "keys/home.key").c_str(), &st), 0);
  // Only the permission bits are kept: 0600 is owner read and write, and no group or other access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  VexoRun run = Vexo({"keys", "list"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "home\n");
  run = Vexo({"keys", "show", "home", "--reveal"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "Home1\n");

  const std::string text = Pattern(777);
  Write("doc.bin", text);
  run = Vexo({"encrypt", "-k", "home", "doc.bin"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The same key typed: the key, not the nickname, opens the file.
  run = Vexo({"decrypt", "doc.bin.vxo", "-o", "back.bin", "--key-stdin"}, "Home1\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Read(At("back.bin")), text);
  run = Vexo({"decrypt", "doc.bin.vxo", "-o", "again.bin", "-k", "home"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Read(At("again.bin")), text);
}

TEST_F(VexoCommand, DecryptLoadsTheKeySavedUnderTheHeadersNickname) {
  SaveKey("home", "Home1");
  const std::string text = Pattern(3000);
  Write("doc.bin", text);
  ASSERT_EQ(Vexo({"encrypt", "-k", "home", "doc.bin"}).exit_code, 0);
  ASSERT_EQ(std::remove(At("doc.bin").c_str()), 0);

  // No key option is given, so the key must come from the saved file whose nickname the header
  // records.
  VexoRun run = Vexo({"decrypt", "doc.bin.vxo"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // A successful run off a terminal prints nothing to standard error.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Read(At("doc.bin")), text);

  // With the key gone, the file cannot be opened without being told one.
  run = Vexo({"keys", "delete", "home", "--force"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "") << "success is told only at a terminal";
  run = Vexo({"decrypt", "doc.bin.vxo", "-o", "lost.bin"});
  // Exit code 3 is the key-problem code. The missing key file is reported with the encrypted
  // file's name and the header's nickname.
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_NE(run.err.find("doc.bin.vxo: home.key: Does Key Exist? Error Trying To Read-Open Key"), std::string::npos)
      << run.err;
  // A failed key lookup must not leave a partial output.
  EXPECT_FALSE(Exists(At("lost.bin")));
}

TEST_F(VexoCommand, ForceReplacesAnExistingOutput) {
  Write("doc.txt", "hello");
  Write("doc.txt.vxo", "old");
  const VexoRun run = Vexo({"encrypt", "doc.txt", "--key-stdin", "--force"}, "Key1\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The old three-byte "old" output was replaced by a real encrypted file, which has more than 32
  // bytes.
  EXPECT_GT(Read(At("doc.txt.vxo")).size(), 32u);
}

TEST_F(VexoCommand, EveryFileIsTriedAndTheWorstCodeReturned) {
  Write("a.txt", "first");
  Write("b.txt", "second");
  // The missing middle file gives code 1, but the files on both sides of it are still encrypted.
  VexoRun run = Vexo({"encrypt", "a.txt", "missing.txt", "b.txt", "--key-stdin"}, "Key1\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(Exists(At("a.txt.vxo")));
  EXPECT_TRUE(Exists(At("b.txt.vxo")));

  // A wrong key (3) outweighs a missing file (1), in either order.
  ASSERT_EQ(std::remove(At("a.txt").c_str()), 0);
  // Both orders are run, so the exit code must be the worst code seen, not the first or the last.
  for (const std::vector<std::string>& files :
       {std::vector<std::string>{"a.txt.vxo", "missing.vxo"}, std::vector<std::string>{"missing.vxo", "a.txt.vxo"}}) {
    std::vector<std::string> args = {"decrypt", "--key-stdin"};
    args.insert(args.end(), files.begin(), files.end());
    run = Vexo(args, "Wrong1\n");
    EXPECT_EQ(run.exit_code, 3) << run.err;
    EXPECT_NE(run.err.find("ORIGINAL File Does NOT Exist  : missing.vxo\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Wrong Key: The Key In Force Does Not Fit This File: a.txt.vxo\n"), std::string::npos);
    // A wrong key must leave no decrypted file behind.
    EXPECT_FALSE(Exists(At("a.txt")));
  }
}

TEST_F(VexoCommand, FoldersMakeTheRoundTripWithLinksAndSpecialFilesSkipped) {
  ASSERT_EQ(mkdir(At("docs").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(At("docs/sub dir").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(At("more").c_str(), 0755), 0);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"docs/a.txt", "alpha"},           {"docs/empty.bin", ""},
      {"docs/sub dir/b c.bin", Pattern(25000)}, {"docs/sub dir/new\nline", Pattern(64)},
      {"more/d.txt", "delta"},           {"loose.txt", "named alone"}};
  for (const auto& [name, bytes] : files) Write(name, bytes);
  Write("docs/old.vxo", "not encrypted again");
  // The link target is relative to the link's own folder; the link is skipped rather than
  // followed, so no docs/link.vxo appears.
  ASSERT_EQ(symlink("a.txt", At("docs/link").c_str()), 0);
  ASSERT_EQ(mkfifo(At("docs/sub dir/pipe").c_str(), 0600), 0);

  // The six regular files are encrypted. The link, the named pipe and the existing docs/old.vxo
  // make up the 3 skipped entries, and a trailing slash on "more/" is accepted.
  VexoRun run = Vexo({"encrypt", "-r", "-v", "--key-stdin", "docs", "loose.txt", "more/"}, "Tree1\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // A newline in a file name is printed as the two characters backslash and n, so one name cannot
  // spread over two lines.
  EXPECT_NE(run.err.find("docs/sub dir/new\\nline: Encryption Completed.  Bytes Processed = 64\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("vexo: 6 files: 6 done, 0 refused, 0 failed, 3 skipped\n"), std::string::npos) << run.err;
  // A file already ending in .vxo is neither encrypted again nor changed.
  EXPECT_EQ(Read(At("docs/old.vxo")), "not encrypted again");
  EXPECT_FALSE(Exists(At("docs/old.vxo.vxo")));
  EXPECT_FALSE(Exists(At("docs/link.vxo")));
  // Both the originals and old.vxo are removed so that the decrypt run meets no existing outputs.
  for (const auto& [name, bytes] : files) ASSERT_EQ(std::remove(At(name).c_str()), 0) << name;
  ASSERT_EQ(std::remove(At("docs/old.vxo").c_str()), 0);

  // Without -v and off a terminal a clean run says nothing.
  run = Vexo({"decrypt", "-r", "--key-stdin", "docs", "more", "loose.txt.vxo"}, "Tree1\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string note = ": note: this file's length leaves nothing to check the key against; if the key was "
                           "wrong, the result is meaningless bytes\n";
  // The only notes are for the empty file and the 64-byte file, as in the first test.
  EXPECT_EQ(run.err, "docs/empty.bin.vxo" + note + "docs/sub dir/new\\nline.vxo" + note);
  for (const auto& [name, bytes] : files) EXPECT_EQ(Read(At(name)), bytes) << name;
  // IncompleteFiles is expected to find nothing left behind in either folder after the run.
  EXPECT_EQ(IncompleteFiles(At("docs")), 0);
  EXPECT_EQ(IncompleteFiles(At("docs/sub dir")), 0);
}

TEST_F(VexoCommand, ABatchSummaryNamesTheFilesRefusedAndFailed) {
  ASSERT_EQ(mkdir(At("d").c_str(), 0755), 0);
  Write("d/1.txt", "one");
  Write("d/2.txt", "two");
  Write("d/3.txt", "three");
  // Encrypting 2.txt first makes d/2.txt.vxo exist, so the later recursive run must refuse that
  // file.
  ASSERT_EQ(Vexo({"encrypt", "--key-stdin", "d/2.txt"}, "Right1\n").exit_code, 0);

  // 2.txt.vxo exists and is kept; the others are done.
  VexoRun run = Vexo({"encrypt", "-r", "--key-stdin", "d"}, "Right1\n");
  // One refusal makes the whole run exit 1, while 1.txt and 3.txt are still encrypted. The
  // existing 2.txt.vxo is counted as the 1 skipped entry.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("vexo: 3 files: 2 done, 1 refused, 0 failed, 1 skipped\n"
                         "  refused: d/2.txt: RESULTING File ALREADY EXISTS\n"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(Exists(At("d/1.txt.vxo")));
  EXPECT_TRUE(Exists(At("d/3.txt.vxo")));

  // A wrong key fails one file (3), an existing output is refused (1): the
  // worst code is returned and every other file is done.
  Write("d/4.txt", "four");
  // 4.txt stays in place, so decrypting 4.txt.vxo will be refused for an existing output.
  ASSERT_EQ(Vexo({"encrypt", "--key-stdin", "d/4.txt"}, "Right1\n").exit_code, 0);
  for (const char* name : {"d/1.txt", "d/3.txt"}) ASSERT_EQ(std::remove(At(name).c_str()), 0);
  ASSERT_EQ(std::remove(At("d/2.txt").c_str()), 0);
  ASSERT_EQ(std::remove(At("d/2.txt.vxo").c_str()), 0);
  Write("loose", Pattern(40));
  // d/2.txt.vxo is replaced by a file encrypted under a different key. The 40-byte length is not
  // one of the lengths that drew the no-check note above, so the wrong key can be told.
  ASSERT_EQ(Vexo({"encrypt", "--key-stdin", "-o", At("d/2.txt.vxo"), "loose"}, "Other1\n").exit_code, 0);
  run = Vexo({"decrypt", "-r", "--key-stdin", "d"}, "Right1\n");
  EXPECT_EQ(run.exit_code, 3) << run.err;
  // The four .vxo files are counted: 1 and 3 done, 4 refused, 2 failed; the plain 4.txt is the
  // skipped one. The failure's code 3 outweighs the refusal's code 1.
  EXPECT_NE(run.err.find("vexo: 4 files: 2 done, 1 refused, 1 failed, 1 skipped\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("  refused: d/4.txt.vxo: RESULTING File ALREADY EXISTS\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("  failed: d/2.txt.vxo: Wrong Key: The Key In Force Does Not Fit This File: d/2.txt.vxo\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Read(At("d/1.txt")), "one");
  EXPECT_EQ(Read(At("d/3.txt")), "three");
  // The wrong-key file leaves no d/2.txt behind.
  EXPECT_FALSE(Exists(At("d/2.txt")));
}

TEST_F(VexoCommand, InfoListsTheHeaderOfEncryptedFilesAndKeyFiles) {
  SaveKey("home", "Home1");
  Write("doc.txt", "hello");
  ASSERT_EQ(Vexo({"encrypt", "-k", "home", "doc.txt"}).exit_code, 0);
  Write("plain.txt", "just text, no header at all");
  const std::string encrypted_length = std::to_string(Read(At("doc.txt.vxo")).size());
  // The expected header length is the whole file less 32 bytes. That 32 matches the sum of
  // orig_file_length=5 and pad_length=27 in the expected output.
  const std::string header_length = std::to_string(Read(At("doc.txt.vxo")).size() - 32);
  const std::string key_file = base_ + "keys/home.key";

  struct Case {
    std::string path;
    std::string expected_out;  // whole, or its start when `prefix_only`
    bool prefix_only;
    int exit_code;
  };
  const Case cases[] = {
      {"doc.txt.vxo",
       "Length of this file = " + encrypted_length + "\n" + "header_length=" +
           std::string(10 - header_length.size(), '0') + header_length +
           "\ncrc=777\nvexo_ver=1.1.0.1\nvexo_type=1\npad_length=27\nnickname=home.key\norig_file_name=doc.txt\n"
           "orig_file_length=5\nuser_name=user\norg_name=org\nuser_data=userdata\nenc_date=2005-07-25\n"
           "enc_time=18:47:52\n",
       false, 0},
      {key_file,
       "Length of this file = ", true, 0},
      {"plain.txt", "plain.txt: no header: not an encrypted file nor a key file\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const VexoRun run = Vexo({"info", c.path});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.prefix_only) {
      // Only the first line is checked in full for the key file; its other fields are checked
      // below with find.
      EXPECT_EQ(run.out.substr(0, c.expected_out.size()), c.expected_out);
    } else {
      EXPECT_EQ(run.out, c.expected_out);
    }
    // No enc_zone line may appear, whatever kind of file is inspected.
    EXPECT_EQ(run.out.find("enc_zone"), std::string::npos);
  }
  // The key file's own fields.
  const std::string key_info = Vexo({"info", key_file}).out;
  // A key file records its own path as orig_file_name and an empty nickname.
  const std::string key_lines[] = {"pad_length=27\n", "nickname=\n", "orig_file_name=" + key_file + "\n",
                                   "orig_file_length=32\n", "user_name=user_key\n"};
  for (const std::string& line : key_lines) {
    EXPECT_NE(key_info.find(line), std::string::npos) << line << " in\n" << key_info;
  }

  const VexoRun missing = Vexo({"info", "missing.vxo"});
  EXPECT_EQ(missing.exit_code, 1);
  // A missing file is the one info case that exits 1 and writes to standard error.
  EXPECT_EQ(missing.err, "missing.vxo: cannot be read as a file\n");
}

TEST_F(VexoCommand, HelpAndVersionNeedNoStartUp) {
  VexoRun run = Vexo({"--version"});
  EXPECT_EQ(run.exit_code, 0);
  // rfind with position 0 matches only at the start, so this checks that the output begins with
  // the version line.
  EXPECT_EQ(run.out.rfind("1.1.0.1\ncipher engine: ", 0), 0u) << run.out;

  run = Vexo({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  for (const char* piece : {"encrypt FILE...", "decrypt FILE.vxo...", "info FILE", "keys list|save|delete|show",
                            "Exit codes:", "  3  wrong key, key not found, or no usable key"}) {
    EXPECT_NE(run.out.find(piece), std::string::npos) << piece;
  }
  for (const char* command : {"encrypt", "decrypt", "info", "keys"}) {
    // Each command's own help must exit 0, start with its usage line and write nothing to standard
    // error.
    run = Vexo({command, "--help"});
    EXPECT_EQ(run.exit_code, 0) << command;
    EXPECT_EQ(run.out.rfind(std::string("Usage: vexo ") + command, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
  // Nothing was started: the base folder is still empty.
  EXPECT_FALSE(Exists(base_ + "settings"));
  EXPECT_FALSE(Exists(base_ + "keys"));
}

// ------------------------------------------------------------- streams, signals, folders

TEST_F(VexoCommand, StandardOutputTakesTheSameBytesAsAFile) {
  const std::string text = Pattern(70000);
  Write("doc.bin", text);
  SaveKey("home", "Home1");
  // A file copy is made first, so the bytes sent to standard output can be compared with it.
  ASSERT_EQ(Vexo({"encrypt", "-k", "home", "doc.bin"}).exit_code, 0);

  VexoRun run = Vexo({"encrypt", "-k", "home", "-o", "-", "doc.bin"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // With -o - the encrypted bytes go to standard output unchanged; this equality also depends on
  // encryption giving the same bytes each time.
  EXPECT_EQ(run.out, Read(At("doc.bin.vxo")));
  EXPECT_EQ(run.err, "");

  run = Vexo({"decrypt", "-k", "home", "-o", "-", "doc.bin.vxo"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, text);
  // Nothing beside the result, and no file made for it.
  EXPECT_FALSE(Exists(At("-")));
  EXPECT_FALSE(Exists(At("(standard output)")));

  // The name standard output is shown by is no file's name: a file called
  // so is an ORIGINAL like any other, not the output it is written to.
  Write("(standard output)", text);
  run = Vexo({"encrypt", "-k", "home", "-o", "-", "(standard output)"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The output is longer than the input because it carries a header, and the file named like
  // standard output is read, not overwritten.
  EXPECT_GT(run.out.size(), text.size());
  EXPECT_EQ(Read(At("(standard output)")), text);
}

// A crafted header cannot reach the terminal as anything but text.
TEST_F(VexoCommand, HeaderFieldsArePrintedEscaped) {
  Write("doc.txt", "hello");
  // The nickname written into the header holds escape bytes, the kind of text a terminal would act
  // on.
  ASSERT_EQ(EncryptDirectly(At("doc.txt"), At("evil.vxo"), "Right1", "\x1b[2J\x1b[Hfake.key"), JobResult::kOk);
  const VexoRun info = Vexo({"info", "evil.vxo"});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("nickname=\\x1b[2J\\x1b[Hfake.key\n"), std::string::npos) << info.out;
  // Escape bytes are printed as the four characters \x1b, and no raw escape byte reaches standard
  // output.
  EXPECT_EQ(info.out.find('\x1b'), std::string::npos);

  const VexoRun decrypt = Vexo({"decrypt", "evil.vxo", "-o", "out.txt"});
  EXPECT_EQ(decrypt.exit_code, 3);
  // The header's nickname names no saved key, so decrypt fails with 3. Its message must carry the
  // nickname escaped in the same way.
  EXPECT_NE(decrypt.err.find("evil.vxo: \\x1b[2J\\x1b[Hfake.key: "), std::string::npos) << decrypt.err;
  EXPECT_EQ(decrypt.err.find('\x1b'), std::string::npos);
}

// Each case pairs a signal with the exit code the stopped job must return.
struct SignalCase {
  int signal_number;
  int exit_code;
};

// The ordinary fixture is reused, with one signal case given to each test instance.
class VexoSignal : public VexoCommand, public ::testing::WithParamInterface<SignalCase> {};

// The reference engine makes the job slow enough to be caught in the middle.
TEST_P(VexoSignal, StopsTheJobAndLeavesNoOutput) {
  // 64 << 20 is 67108864 bytes. The file is sparse, so creating it costs no disk space, yet the
  // job still has that many bytes to go through.
  tmp_.MakeSparseFile("big.bin", 64 << 20);
  const VexoRun run = VexoStoppedBy(GetParam().signal_number, {"encrypt", "--key-stdin", "big.bin"});
  EXPECT_EQ(run.exit_code, GetParam().exit_code) << run.err;
  EXPECT_NE(run.err.find("big.bin: stopped by signal " + std::to_string(GetParam().signal_number)),
            std::string::npos)
      << run.err;
  // The stopped job leaves neither its output nor any unfinished file.
  EXPECT_FALSE(Exists(At("big.bin.vxo")));
  EXPECT_EQ(IncompleteFiles(tmp_.path()), 0);
}

// Each expected code is 128 plus the signal number: SIGHUP 1 gives 129, SIGINT 2 gives 130,
// SIGQUIT 3 gives 131, and SIGTERM 15 gives 143.
INSTANTIATE_TEST_SUITE_P(Signals, VexoSignal,
                         ::testing::Values(SignalCase{SIGINT, 130}, SignalCase{SIGQUIT, 131}, SignalCase{SIGTERM, 143},
                                           SignalCase{SIGHUP, 129}),
                         [](const auto& info) { return "Signal" + std::to_string(info.param.signal_number); });

// A file-size limit (ulimit -f) is a failed write, as a full disk is: the
// job ends with its message and nothing is left, instead of a SIGXFSZ.
TEST_F(VexoCommand, AFileSizeLimitIsAFailedWrite) {
  // A 4 MiB sparse file against the 1 MiB limit set below, so the write must cross the limit.
  tmp_.MakeSparseFile("big.bin", 4 << 20);
  rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // A soft limit cannot be raised above the hard limit, so the test is skipped when the hard limit
  // is below 1 MiB.
  if (before.rlim_max != RLIM_INFINITY && before.rlim_max < (1u << 20)) GTEST_SKIP() << "the hard limit is lower";
  rlimit limited = before;
  limited.rlim_cur = 1u << 20;
  // The limit is set in the test process so that the child started by Vexo inherits it.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const VexoRun run = Vexo({"encrypt", "--key-stdin", "big.bin"}, "Key1\n");
  // The limit is restored before any check, so a failed expectation cannot leave the remaining
  // tests limited.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  // Crossing the limit is reported as a failed write with code 1, and the system's error text is
  // put in brackets.
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("Insufficient Disk Space For Writing: big.bin.vxo (File too large)"), std::string::npos)
      << run.err;
  EXPECT_FALSE(Exists(At("big.bin.vxo")));
  EXPECT_EQ(IncompleteFiles(tmp_.path()), 0);
}

// What a killed job left beside its output is told once, and never removed:
// another job may still be writing it.
TEST_F(VexoCommand, OlderUnfinishedFilesBesideTheOutputAreToldAndKept) {
  Write("doc.txt", "hello");
  // Two leftovers share the output's name; only the first is expected in the note.
  Write("doc.txt.vxo.incomplete-AbC123", "half");
  Write("doc.txt.vxo.incomplete-zz9", "not ours");
  const VexoRun run = Vexo({"encrypt", "--key-stdin", "doc.txt"}, "Key1\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("doc.txt.vxo: note: unfinished files of this name lie beside it, left by a job that was "
                         "cut off or is still running; they were left alone: doc.txt.vxo.incomplete-AbC123\n"),
            std::string::npos)
      << run.err;
  // The second leftover must not be named anywhere in standard error.
  EXPECT_EQ(run.err.find("zz9"), std::string::npos);
  // The leftover is reported but its content is kept.
  EXPECT_EQ(Read(At("doc.txt.vxo.incomplete-AbC123")), "half");
}

TEST_F(VexoCommand, AnOutputThatCannotBeCreatedSaysWhy) {
  Write("doc.txt", "hello");
  // The folder named by -o does not exist, so the output cannot be opened.
  const VexoRun run = Vexo({"encrypt", "--key-stdin", "doc.txt", "-o", "no/such/doc.vxo"}, "Key1\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("Can't Open File. File Or Directory May Not Exist. (No such file or directory)"),
            std::string::npos)
      << run.err;
}

// A keys folder that is refused (here a link) fails every keys command as a
// refusal, and nothing is looked for anywhere else.
TEST_F(VexoCommand, EveryKeysCommandFailsWithARefusedKeysFolder) {
  // tmp_.folder() ends with a slash, so "elsewhere" becomes a folder inside it.
  const std::string elsewhere = tmp_.folder() + "elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  // The keys folder is replaced by a link to an empty folder, which the program must refuse.
  ASSERT_EQ(symlink(elsewhere.c_str(), (base_ + "keys").c_str()), 0);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"keys", "list"}, "vexo keys list: no keys folder is in use; no key is listed\n"},
      {{"keys", "save", "home", "--key-stdin"}, "vexo keys save: no keys folder is in use; nothing was saved\n"},
      {{"keys", "show", "home", "--reveal"}, "vexo keys show: no keys folder is in use; no key is shown\n"},
      {{"keys", "delete", "home", "--force"}, "vexo keys delete: no keys folder is in use; nothing was deleted\n"},
  };
  for (const auto& [args, said] : cases) {
    SCOPED_TRACE(Describe(args));
    // The same input line is given to every case, even those that read no key.
    const VexoRun run = Vexo(args, "Home1\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("is a symbolic link: refused"), std::string::npos) << run.err;
    // Each command reports both the refused link and a closing line of its own.
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
  }
  EXPECT_EQ(IncompleteFiles(elsewhere), 0);
  // No command wrote, read or created anything through the link.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// The key line is taken from standard input without a buffer: what follows
// it is left for whoever reads next (here nobody), and a key given with
// "\r\n" or without a final line break is the same key.
TEST_F(VexoCommand, TheKeyLineFromStandardInputIsTheKey) {
  // Four inputs are tried: a plain line, a line ending "\r\n", a line with no final line break,
  // and a line followed by more text. All must save the same key.
  const std::string inputs[] = {"Home1\n", "Home1\r\n", "Home1", "Home1\nmore lines\n"};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    // --force lets each pass replace the key saved by the pass before it.
    VexoRun run = Vexo({"keys", "save", "home", "--key-stdin", "--force"}, input);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    run = Vexo({"keys", "show", "home", "--reveal"});
    EXPECT_EQ(run.out, "Home1\n");
  }
}

TEST_F(VexoCommand, BaseFolderGetsItsSlashAndAMissingOneIsReported) {
  SaveKey("home", "Home1");
  VexoRunOptions options;
  options.working_dir = tmp_.path();
  // The base folder is given without its trailing slash. If the program joined names without
  // adding it, keys would be sought in a sibling folder named basekeys.
  options.env = {{"VEXOSAFE", base_.substr(0, base_.size() - 1)}};
  VexoRun run = RunVexo({"keys", "list"}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "home\n");
  // No sibling folder named basekeys was made, so the slash was added.
  EXPECT_FALSE(Exists(tmp_.folder() + "basekeys"));

  options.env = {{"VEXOSAFE", tmp_.folder() + "no/such/folder/"}};
  run = RunVexo({"keys", "list"}, options);
  EXPECT_EQ(run.exit_code, 1);
  // The message shows the path exactly as given, together with the variable it came from.
  EXPECT_EQ(run.err, "vexo: the base folder " + tmp_.folder() +
                         "no/such/folder/ (VEXOSAFE) does not exist and cannot be created\n");
}

// A keys folder refused at start (a link here) is never looked past: a key
// file of that name in the working directory is neither asked about nor
// deleted.
TEST_F(VexoCommand, DeleteWithARefusedKeysFolderTouchesNothing) {
  ASSERT_EQ(mkdir((tmp_.folder() + "elsewhere").c_str(), 0700), 0);
  // As in the test above, the keys folder is a link and must be refused.
  ASSERT_EQ(symlink((tmp_.folder() + "elsewhere").c_str(), (base_ + "keys").c_str()), 0);
  // A key-named file lies in the working directory, where a fallback lookup would find it.
  Write("home.key", "not ours to delete");
  const VexoRun run = Vexo({"keys", "delete", "home", "--force"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("vexo keys delete: no keys folder is in use; nothing was deleted\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
  // The working directory's file is left untouched.
  EXPECT_EQ(Read(At("home.key")), "not ours to delete");
}

// ------------------------------------------------------------- refusals

// Files every refusal starts from.
class VexoRefusal : public VexoCommand {
 protected:
  // Every refusal case starts from these files, and ExpectFilesUntouched checks them afterwards.
  void SetUp() override {
    VexoCommand::SetUp();
    const std::string doc = Write("doc.txt", "hello");
    // 5 bytes: the last block's fill lets a wrong key be told.
    ASSERT_EQ(EncryptDirectly(doc, At("doc.txt.vxo"), "Right1", "gone.key"), JobResult::kOk);
    // An empty nickname gives a header that names no key.
    ASSERT_EQ(EncryptDirectly(doc, At("nonick.vxo"), "Right1", ""), JobResult::kOk);
    Write("fresh.txt", "fresh");
    Write("exists.txt", "data");
    Write("exists.txt.vxo", "keep me");
    // Both sparse files are above the 2000000500-byte limit named in the table below, by 2 and by
    // 1 bytes. They expect different messages.
    tmp_.MakeSparseFile("huge.bin", 2000000502);
    tmp_.MakeSparseFile("big.bin", 2000000501);
    // The encrypted bytes are kept so that any change to doc.txt.vxo can be detected later.
    encrypted_ = Read(At("doc.txt.vxo"));
  }

  // No refusal touches a file or leaves a new one.
  void ExpectFilesUntouched() {
    // The files existing before the run keep their bytes, and none of the outputs a refused run
    // could have made exists.
    EXPECT_EQ(Read(At("doc.txt")), "hello");
    EXPECT_EQ(Read(At("doc.txt.vxo")), encrypted_);
    EXPECT_EQ(Read(At("exists.txt.vxo")), "keep me");
    for (const char* made : {"out.txt", "fresh.txt.vxo", "huge.bin.vxo", "big.bin.vxo", "missing.txt.vxo"}) {
      EXPECT_FALSE(Exists(At(made))) << made;
    }
  }

  // The bytes of doc.txt.vxo as they were right after SetUp.
  std::string encrypted_;
};

// One row of the refusal table; the exit codes used are 1, 2 or 3.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> input;
  std::string message;  // on standard error, "caption: text" for a box
  std::string status;   // the line after it, when there is one
  int exit_code;
};

// gtest prints each case by its name instead of dumping its fields.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class RefusalTable : public VexoRefusal, public ::testing::WithParamInterface<Refusal> {};

// Every row expects its exit code, its message somewhere in standard error, nothing on standard
// output and no file changed.
TEST_P(RefusalTable, SaysWhyAndExitsWithItsCode) {
  const Refusal& r = GetParam();
  const VexoRun run = Vexo(r.args, r.input);
  EXPECT_EQ(run.exit_code, r.exit_code) << run.err;
  EXPECT_NE(run.err.find(r.message), std::string::npos) << "standard error:\n" << run.err;
  // An empty status means the case has no line after the message to check.
  if (!r.status.empty()) {
    EXPECT_NE(run.err.find(r.status + "\n"), std::string::npos) << run.err;
  }
  EXPECT_EQ(run.out, "");
  ExpectFilesUntouched();
}

// Shared by two rows: decrypting a name without .vxo gives an output name equal to the input's
// name.
const std::string kSameFile =
    "Please Change RESULTING File: The ORIGINAL File and RESULTING File Are The Same.\n"
    "You Must Change The RESULTING File Name Or Folder (Location)\n";

// Test names come from each row's name field, so each must be a valid, unique identifier.
INSTANTIATE_TEST_SUITE_P(
    Vexo, RefusalTable,
    ::testing::Values(
        Refusal{"MissingOriginal", {"encrypt", "missing.txt", "--key-stdin"}, "Key1\n",
                "ORIGINAL File Does NOT Exist  : missing.txt\n", "missing.txt: Encryption Routine NOT Completed", 1},
        Refusal{"SameFileOnBothSides", {"encrypt", "doc.txt", "-o", "doc.txt", "--key-stdin"}, "Key1\n",
                kSameFile + "ORIGINAL=doc.txt\nRESULTING=doc.txt\n", "doc.txt: Encryption Routine NOT Completed", 1},
        Refusal{"DecryptNameWithoutVxo", {"decrypt", "doc.txt", "--key-stdin"}, "Key1\n",
                kSameFile + "ORIGINAL=doc.txt\nRESULTING=doc.txt\n", "doc.txt: Decryption Routine NOT Completed", 1},
        Refusal{"ExistingEncryptedOutput", {"encrypt", "exists.txt", "--key-stdin"}, "Key1\n",
                "exists.txt.vxo exists (use --force to replace it)\n", "exists.txt: Encryption Routine NOT Completed",
                1},
        Refusal{"ExistingDecryptedOutput", {"decrypt", "doc.txt.vxo", "--key-stdin"}, "Right1\n",
                "doc.txt exists (use --force to replace it)\n", "doc.txt.vxo: Decryption Routine NOT Completed", 1},
        Refusal{"TooBigForTheProgram", {"encrypt", "huge.bin", "--key-stdin"}, "Key1\n",
                "Designated File Is Too Big For This Program: huge.bin\n", "huge.bin: Encryption Routine NOT Completed",
                1},
        Refusal{"TooBigToEncrypt", {"encrypt", "big.bin", "--key-stdin"}, "Key1\n",
                "File You Designated Is Too Big.: Max Allowed File Size Is 2000000500 Bytes\n",
                "big.bin: Encryption Routine NOT Completed", 1},
        Refusal{"NoKeyToEncrypt", {"encrypt", "fresh.txt"}, std::nullopt,
                "no key given: use -k NICK, --key-stdin, or run at a terminal to be asked\n",
                "fresh.txt: Encryption Routine NOT Completed", 3},
        Refusal{"EmptyKeyToDecrypt", {"decrypt", "doc.txt.vxo", "-o", "out.txt", "--key-stdin"}, "\n",
                "no key given: use -k NICK, --key-stdin, or run at a terminal to be asked\n",
                "doc.txt.vxo: Decryption Routine NOT Completed", 3},
        Refusal{"InvalidKeyCharacter", {"encrypt", "fresh.txt", "--key-stdin"}, "two words\n",
                "You Entered An Invalid Character(s) For Your Key. Ensure No Blanks At End.: Valid Characters For The "
                "Key Are: UpperCase Letters,  Lower Case Letters,  and Numbers\n",
                "", 3},
        Refusal{"KeyTooLong", {"encrypt", "fresh.txt", "--key-stdin"}, std::string(65, 'k') + "\n",
                "Key Too Long: The Key You Entered Is Too Long.\n\nA Key May Be At Most 512 Bits Long.\n512 Bits Is 64 "
                "Characters, So Enter At Most 64 Characters.\n",
                "", 3},
        Refusal{"WrongKey", {"decrypt", "doc.txt.vxo", "-o", "out.txt", "--key-stdin"}, "Wrong1\n",
                "Wrong Key: The Key In Force Does Not Fit This File: doc.txt.vxo\n",
                "doc.txt.vxo: Decryption Routine NOT Completed", 3},
        Refusal{"SavedKeyNotFound", {"encrypt", "fresh.txt", "-k", "nobody"}, std::nullopt,
                "Error Trying To Read-Open Key: Does Key Exist?\n", "", 3},
        Refusal{"HeadersKeyNotSaved", {"decrypt", "doc.txt.vxo", "-o", "out.txt"}, std::nullopt,
                "doc.txt.vxo: gone.key: Does Key Exist? Error Trying To Read-Open Key\n", "", 3},
        Refusal{"HeaderNamesNoKey", {"decrypt", "nonick.vxo", "-o", "out.txt"}, std::nullopt,
                "nonick.vxo: the header names no key nickname\n", "", 3},
        Refusal{"NoCommand", {}, std::nullopt, "vexo: no command given\n", "", 2},
        Refusal{"UnknownCommand", {"shred", "doc.txt"}, std::nullopt, "vexo: unknown command 'shred'\n", "", 2},
        Refusal{"KeyOnTheCommandLine", {"encrypt", "--key", "Key1", "fresh.txt"}, std::nullopt,
                "vexo encrypt: unknown option '--key'\n", "", 2},
        Refusal{"OutputForTwoFiles", {"encrypt", "-o", "out.txt", "doc.txt", "fresh.txt"}, std::nullopt,
                "vexo encrypt: -o takes one input file only\n", "", 2},
        Refusal{"OutputForAFolder", {"decrypt", "-r", "-o", "out", "docs"}, std::nullopt,
                "vexo decrypt: -o cannot be combined with -r\n", "", 2},
        Refusal{"TwoKeySources", {"decrypt", "-k", "home", "--key-stdin", "doc.txt.vxo"}, std::nullopt,
                "vexo decrypt: -k and --key-stdin cannot be combined\n", "", 2},
        Refusal{"NoFileNamed", {"decrypt", "-q"}, std::nullopt, "vexo decrypt: no file named\n", "", 2},
        Refusal{"KeyShownOnlyToATerminal", {"keys", "show", "home"}, std::nullopt,
                "vexo keys: standard output is not a terminal: add --reveal to print the key there\n", "", 2},
        Refusal{"StandardInputAsAFile", {"encrypt", "-", "--key-stdin"}, "Key1\n",
                "vexo encrypt: standard input ('-') cannot be read: the header records the file's length before its "
                "data. Save it to a file first (for example: cat > FILE)\n",
                "", 2},
        Refusal{"WrongKeyToStandardOutput", {"decrypt", "doc.txt.vxo", "-o", "-", "--key-stdin"}, "Wrong1\n",
                "Wrong Key: The Key In Force Does Not Fit This File: doc.txt.vxo\n",
                "doc.txt.vxo: Decryption Routine NOT Completed", 3},
        Refusal{"NicknameNotKeptAsAFileName", {"keys", "save", "a b", "--key-stdin"}, "Key1\n",
                "vexo keys: 'a b' cannot be a nickname: use letters, digits, '-' and '_' (at most 195)\n", "", 2},
        Refusal{"NicknameWithAnEscape", {"keys", "save", "a\x1b[2J", "--key-stdin"}, "Key1\n",
                "vexo keys: 'a\\x1b[2J' cannot be a nickname", "", 2},
        Refusal{"NicknameWithADot", {"keys", "save", "caf.e", "--key-stdin"}, "Key1\n",
                "vexo keys: 'caf.e' cannot be a nickname", "", 2}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Runs whose standard input is a pipe that stays open: one read too many
// would wait for ever, and the run would time out.
TEST_F(VexoRefusal, NothingIsAskedWhenStandardInputIsNotATerminal) {
  // A saved key lets the existing-key and delete cases reach their prompts. They must refuse
  // without asking for anything.
  SaveKey("home", "Home1");
  struct Run {
    std::vector<std::string> args;
    std::string input;
    int exit_code;
  };
  // Each run must reach its exit code without waiting for more input; any extra read would block
  // until the run times out.
  const Run runs[] = {
      {{"encrypt", "fresh.txt"}, "", 3},                            // no key: none asked for
      {{"encrypt", "exists.txt", "-k", "home"}, "", 1},             // existing output: not replaced
      {{"encrypt", "exists.txt", "--key-stdin"}, "Key1\n", 1},      // one line is the key, no more is read
      {{"decrypt", "doc.txt.vxo", "-o", "out.txt"}, "", 3},         // header's key missing: none asked for
      {{"keys", "save", "other"}, "", 3},                           // no key
      {{"keys", "save", "home", "--key-stdin"}, "Other2\n", 1},     // existing key: not replaced
      {{"keys", "delete", "home"}, "", 1},                          // not deleted
  };
  for (const Run& r : runs) {
    // The third argument is true only here; the comment above this test describes standard input
    // as a pipe that stays open.
    const VexoRun run = Vexo(r.args, r.input, true);
    EXPECT_EQ(run.exit_code, r.exit_code) << Describe(r.args) << "\n" << run.err;
  }
  // No refused run changed any of the shared files.
  ExpectFilesUntouched();
  EXPECT_EQ(Vexo({"keys", "list"}).out, "home\n");
  // The refused save and the refused delete both left the saved key as it was.
  EXPECT_EQ(Vexo({"keys", "show", "home", "--reveal"}).out, "Home1\n");
}

}  // namespace
}  // namespace vexo::test
