#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cipher/Rijndael.h"
#include "container/FileHeader.h"
#include "container/FileJob.h"
#include "core/RequestCycle.h"
#include "core/TempFolder.h"
#include "JobTestSupport.h"

namespace vexo {
namespace {

using test::AsBytes;
using test::DecryptInput;
using test::EncryptInput;
using test::kOtherKey;
using test::kTestKey;
using test::TempFolder;

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) % 251);
  return s;
}

std::string HeaderField(const std::string& file, int k) {
  const std::int32_t l = ParseHeaderLength(AsBytes(file).first(std::min<std::size_t>(file.size(), 25)));
  FixedText<1000> value;
  GetHeaderField(AsBytes(file), static_cast<std::size_t>(std::max(l, 0)), k, value, 1000);
  return value.str();
}

std::string Payload(const std::string& file) {
  return file.substr(static_cast<std::size_t>(ParseHeaderLength(AsBytes(file).first(25))));
}

class FileJobTest : public ::testing::Test {
 protected:
  JobResult Encrypt(const JobInput& in) { return RunEncryptJob(in, state_, listener_, clock_); }
  JobResult Decrypt(const JobInput& in) { return RunDecryptJob(in, state_, listener_); }

  // Encrypts `content` under kTestKey; returns the encrypted file's path.
  std::string EncryptedFile(const std::string& content, const std::string& name = "plain.bin") {
    const std::string original = dir_.WriteFile(name, content);
    const std::string resulting = original + ".vxo";
    EXPECT_EQ(Encrypt(EncryptInput(original, resulting, kTestKey)), kJobOk);
    return resulting;
  }

  std::string LastStatus() const { return state_.TakeReportCopy().status_text; }
  void ExpectMessage(std::string_view text, std::string_view caption) const {
    const JobReport r = state_.TakeReportCopy();
    EXPECT_EQ(r.job_message_text, text);
    EXPECT_EQ(r.job_message_caption, caption);
  }

  TempFolder dir_;
  ProgramState state_;
  test::RecordingListener listener_{state_};
  test::FakeClock clock_;
};

// --- Round trips -----------------------------------------------------------

struct RoundTripCase {
  std::size_t length;
  int pad;
  std::vector<std::string> progress;  // the same for both directions here
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.length << " bytes"; }

class RoundTripTest : public FileJobTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, EncryptsAndDecryptsBack) {
  const RoundTripCase& c = GetParam();
  const std::string content = Pattern(c.length);
  const std::string encrypted = EncryptedFile(content);

  const std::string file = TempFolder::ReadFile(encrypted);
  const std::size_t blocks = (c.length + 31) / 32;
  EXPECT_EQ(HeaderField(file, 5), std::to_string(c.pad));
  EXPECT_EQ(HeaderField(file, 8), std::to_string(c.length));
  EXPECT_EQ(Payload(file).size(), blocks * 32);
  std::vector<std::string> expected = c.progress;
  expected.push_back("Encryption Completed.  Bytes Processed = " + std::to_string(c.length));
  EXPECT_EQ(listener_.statuses(), expected);
  ExpectMessage("", "");

  const std::size_t reports = listener_.reports().size();
  const std::string back = dir_.Path("back.bin");
  EXPECT_EQ(Decrypt(DecryptInput(encrypted, back, kTestKey)), kJobOk);
  EXPECT_EQ(TempFolder::ReadFile(back), content);
  expected = c.progress;
  expected.push_back("Decryption Completed.   Bytes Processed = " + std::to_string(blocks * 32));
  const std::vector<std::string> all = listener_.statuses();
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(reports), all.end()), expected);
  ExpectMessage("", "");
}

INSTANTIATE_TEST_SUITE_P(Lengths, RoundTripTest,
                         ::testing::Values(RoundTripCase{0, 32, {}}, RoundTripCase{1, 31, {}},
                                           RoundTripCase{5, 27, {}}, RoundTripCase{31, 1, {}},
                                           RoundTripCase{32, 0, {}}, RoundTripCase{33, 31, {}},
                                           RoundTripCase{64, 0, {}},
                                           RoundTripCase{25000, 24,
                                                         {"Bytes Processed = 10016", "Bytes Processed = 20032"}}),
                         [](const auto& info) { return "n" + std::to_string(info.param.length); });

TEST_F(FileJobTest, EachBlockIsEncipheredWithKeyAThenKeyB) {
  const std::string encrypted = EncryptedFile("hello");
  const std::string payload = Payload(TempFolder::ReadFile(encrypted));
  ASSERT_EQ(payload.size(), 32u);

  std::string key(kTestKey);
  key.append(64 - key.size(), '0');
  RijndaelRoundKeys a{}, b{};
  RijndaelState k{};
  RijndaelLoadState(std::span<const std::uint8_t, 32>(AsBytes(key).first(32)), k);
  RijndaelKeySchedule(k, 256, 256, a);
  RijndaelLoadState(std::span<const std::uint8_t, 32>(AsBytes(key).subspan(32, 32)), k);
  RijndaelKeySchedule(k, 256, 256, b);

  std::array<std::uint8_t, 32> block{};
  std::copy_n(payload.begin(), 32, block.begin());
  RijndaelState s{};
  RijndaelLoadState(block, s);
  RijndaelDecryptBlock(s, 256, 256, b);
  RijndaelDecryptBlock(s, 256, 256, a);
  RijndaelStoreState(s, block);
  // Five bytes and 27 zero bytes (not the character '0').
  EXPECT_EQ(std::string(block.begin(), block.end()), std::string("hello") + std::string(27, '\0'));
}

TEST_F(FileJobTest, SameInputGivesSamePayloadAndEqualBlocksEncipherAlike) {
  const std::string content = std::string(32, 'A') + std::string(32, 'A') + "tail";
  const std::string first = TempFolder::ReadFile(EncryptedFile(content, "one.bin"));
  clock_.Set(LocalTime{2024, 1, 2, 3, 4, 5});
  const std::string second = TempFolder::ReadFile(EncryptedFile(content, "two.bin"));

  EXPECT_NE(HeaderField(first, 12), HeaderField(second, 12));
  EXPECT_EQ(HeaderField(second, 12), "2024-01-02");
  EXPECT_EQ(HeaderField(second, 13), "03:04:05");
  const std::string payload = Payload(first);
  EXPECT_EQ(payload, Payload(second));
  EXPECT_EQ(payload.substr(0, 32), payload.substr(32, 32));
  EXPECT_NE(payload.substr(0, 32), payload.substr(64, 32));
}

TEST_F(FileJobTest, ZeroBytesInTheScrambledHeaderDoNotMoveThePayload) {
  // orig_file_name= starts at a fixed position for this nickname; make every
  // byte of the name scramble to zero.
  JobInput probe = EncryptInput(dir_.WriteFile("x", "x"), dir_.Path("probe.vxo"), kTestKey);
  probe.original_name = "";
  ASSERT_EQ(Encrypt(probe), kJobOk);
  std::string plain = TempFolder::ReadFile(probe.resulting_path);
  plain.resize(static_cast<std::size_t>(ParseHeaderLength(AsBytes(plain).first(25))));
  UnscrambleText(plain);
  const std::size_t start = plain.find("orig_file_name=") + 15;

  const std::string content = Pattern(100);
  JobInput in = EncryptInput(dir_.WriteFile("high.bin", content), dir_.Path("high.vxo"), kTestKey);
  in.original_name.clear();
  for (std::size_t i = start; i < start + 6; ++i) in.original_name.push_back(static_cast<char>(0xFC + i % 4));
  ASSERT_EQ(Encrypt(in), kJobOk);

  const std::string file = TempFolder::ReadFile(in.resulting_path);
  const std::size_t l = static_cast<std::size_t>(ParseHeaderLength(AsBytes(file).first(25)));
  EXPECT_EQ(std::count(file.begin(), file.begin() + static_cast<long>(l), '\0'), 6);
  EXPECT_EQ(file.size(), l + 4 * 32);
  EXPECT_EQ(HeaderField(file, 7), in.original_name);

  EXPECT_EQ(Decrypt(DecryptInput(in.resulting_path, dir_.Path("high.out"), kTestKey)), kJobOk);
  EXPECT_EQ(TempFolder::ReadFile(dir_.Path("high.out")), content);
}

// --- The key in force ------------------------------------------------------

TEST_F(FileJobTest, WrongKeyIsRefusedWheneverTheLastBlockHasFillBytes) {
  for (std::size_t n = 1; n <= 31; ++n) {  // pad lengths 31 down to 1
    SCOPED_TRACE(n);
    const std::string encrypted = EncryptedFile(Pattern(n), "short" + std::to_string(n));
    const std::string out = dir_.Path("out" + std::to_string(n));
    EXPECT_EQ(Decrypt(DecryptInput(encrypted, out, kOtherKey)), kJobWrongKey);
    ExpectMessage("The Key In Force Does Not Fit This File: " + encrypted, "Wrong Key");
    EXPECT_EQ(LastStatus(), "Decryption Routine NOT Completed");
    EXPECT_FALSE(TempFolder::Exists(out));
  }
}

TEST_F(FileJobTest, WrongKeyCannotBeSeenWithoutFillBytes) {
  const std::string content = Pattern(64);
  const std::string encrypted = EncryptedFile(content);
  const std::string out = dir_.Path("out.bin");
  EXPECT_EQ(Decrypt(DecryptInput(encrypted, out, kOtherKey)), kJobOk);
  const std::string wrong = TempFolder::ReadFile(out);
  EXPECT_EQ(wrong.size(), content.size());
  EXPECT_NE(wrong, content);
  EXPECT_EQ(LastStatus(), "Decryption Completed.   Bytes Processed = 64");
}

TEST_F(FileJobTest, KeyTextWithTrailingZeroCharacterEnciphersAlike) {
  const std::string original = dir_.WriteFile("k.bin", Pattern(40));
  ASSERT_EQ(Encrypt(EncryptInput(original, dir_.Path("a.vxo"), "abc")), kJobOk);
  ASSERT_EQ(Encrypt(EncryptInput(original, dir_.Path("b.vxo"), "abc0")), kJobOk);
  EXPECT_EQ(Payload(TempFolder::ReadFile(dir_.Path("a.vxo"))), Payload(TempFolder::ReadFile(dir_.Path("b.vxo"))));
}

// --- Damaged files ---------------------------------------------------------

TEST_F(FileJobTest, FileCutShortWritesItsWholeBlocksThenReportsDamage) {
  const std::string content = Pattern(100);  // 4 blocks, pad 28
  const std::string encrypted = EncryptedFile(content);
  ASSERT_EQ(truncate(encrypted.c_str(), static_cast<off_t>(TempFolder::ReadFile(encrypted).size() - 10)), 0);

  const std::string out = dir_.Path("out.bin");
  EXPECT_EQ(Decrypt(DecryptInput(encrypted, out, kTestKey)), kJobDamaged);
  // Three whole blocks are left; the third is taken for the last one.
  EXPECT_EQ(TempFolder::ReadFile(out), content.substr(0, 64 + 4));
  ExpectMessage("ORIGINAL File: " + encrypted, "File Appears Damaged, Not Correct Length.");
  EXPECT_EQ(LastStatus(), "Decryption Routine NOT Completed");
}

struct DamageCase {
  const char* name;
  std::function<void(JobInput&, std::int32_t file_size)> damage;
  bool resulting_created;
  std::size_t resulting_size;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedHeaderTest : public FileJobTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedHeaderTest, NeverWritesPastABlockAndReportsDamage) {
  const DamageCase& c = GetParam();
  const std::string content = Pattern(100);
  const std::string encrypted = EncryptedFile(content);
  const std::string before = TempFolder::ReadFile(encrypted);
  JobInput in = DecryptInput(encrypted, dir_.Path("out.bin"), kTestKey);
  c.damage(in, static_cast<std::int32_t>(before.size()));
  const int fds = test::OpenDescriptorCount();

  EXPECT_EQ(Decrypt(in), kJobDamaged);
  ExpectMessage("ORIGINAL File: " + encrypted, "File Appears Damaged, Not Correct Length.");
  EXPECT_EQ(LastStatus(), "Decryption Routine NOT Completed");
  EXPECT_EQ(TempFolder::Exists(in.resulting_path), c.resulting_created);
  if (c.resulting_created) {
    EXPECT_EQ(TempFolder::ReadFile(in.resulting_path).size(), c.resulting_size);
  }
  EXPECT_EQ(TempFolder::ReadFile(encrypted), before);
  EXPECT_EQ(test::OpenDescriptorCount(), fds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedHeaderTest,
    ::testing::Values(DamageCase{"Pad40", [](JobInput& in, std::int32_t) { in.pad_length = 40; }, false, 0},
                      DamageCase{"PadMinus3", [](JobInput& in, std::int32_t) { in.pad_length = -3; }, false, 0},
                      DamageCase{"LengthUnder25", [](JobInput& in, std::int32_t) { in.header_length = 24; }, false, 0},
                      DamageCase{"LengthZero", [](JobInput& in, std::int32_t) { in.header_length = 0; }, false, 0},
                      DamageCase{"LengthNegative", [](JobInput& in, std::int32_t) { in.header_length = -1; }, false, 0},
                      DamageCase{"LengthPastEnd",
                                 [](JobInput& in, std::int32_t size) { in.header_length = size + 1; }, false, 0},
                      // Payload of 127 bytes: three misaligned blocks, the last cut by the pad length.
                      DamageCase{"PayloadNotWholeBlocks", [](JobInput& in, std::int32_t) { ++in.header_length; },
                                 true, 64 + 4},
                      // Payload of 5 bytes: no whole block at all.
                      DamageCase{"PayloadUnderABlock",
                                 [](JobInput& in, std::int32_t size) { in.header_length = size - 5; }, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Bad input and faults --------------------------------------------------

// Lowers the largest file this process may write, so that writes come back
// short as on a full disk; SIGXFSZ is ignored meanwhile so they fail instead.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
  bool ok_ = false;
};

struct FaultCase {
  const char* name;
  bool encrypt;
  // Builds the job in `dir` and says what the job must report.
  std::function<JobInput(TempFolder& dir)> setup;
  rlim_t file_size_limit;  // 0: none
  JobResult result;
  std::function<std::string(const JobInput&)> text;
  std::function<std::string(const JobInput&)> caption;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::string ContentIfFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? TempFolder::ReadFile(path) : "";
}

class JobFaultTest : public FileJobTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(JobFaultTest, EndsWithItsMessageAndLeavesTheOriginalAlone) {
  const FaultCase& c = GetParam();
  const JobInput in = c.setup(dir_);
  const bool original_exists = TempFolder::Exists(in.original_path);
  const std::string original_before = ContentIfFile(in.original_path);
  const int fds = test::OpenDescriptorCount();

  JobResult result;
  {
    std::optional<FileSizeLimit> limit;
    if (c.file_size_limit != 0) {
      limit.emplace(c.file_size_limit);
      ASSERT_TRUE(limit->ok());
    }
    result = c.encrypt ? Encrypt(in) : Decrypt(in);
  }
  EXPECT_EQ(result, c.result);
  ExpectMessage(c.text(in), c.caption(in));
  EXPECT_EQ(LastStatus(), c.encrypt ? "Encryption Routine NOT Completed" : "Decryption Routine NOT Completed");
  EXPECT_EQ(test::OpenDescriptorCount(), fds);
  EXPECT_EQ(TempFolder::Exists(in.original_path), original_exists);
  EXPECT_EQ(ContentIfFile(in.original_path), original_before);
}

JobInput PlainJob(TempFolder& dir, std::size_t n, std::string resulting) {
  return EncryptInput(dir.WriteFile("plain.bin", Pattern(n)), dir.Path(resulting), kTestKey);
}

// An encrypted file of n plain bytes, ready to decrypt into `resulting`.
JobInput EncryptedJob(TempFolder& dir, std::size_t n, std::string resulting) {
  ProgramState state;
  test::RecordingListener listener(state);
  test::FakeClock clock;
  const JobInput enc = PlainJob(dir, n, "plain.bin.vxo");
  EXPECT_EQ(RunEncryptJob(enc, state, listener, clock), kJobOk);
  return DecryptInput(enc.resulting_path, dir.Path(resulting), kTestKey);
}

std::string Resulting(const JobInput& in) { return in.resulting_path; }
std::string SameFileTextFor(const JobInput& in) { return SameFileText(in.original_path, in.resulting_path); }
std::function<std::string(const JobInput&)> Is(std::string text) {
  return [text](const JobInput&) { return text; };
}
std::function<std::string(const JobInput&)> Then(std::string prefix, bool original) {
  return [prefix, original](const JobInput& in) { return prefix + (original ? in.original_path : in.resulting_path); };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobFaultTest,
    ::testing::Values(
        FaultCase{"EncryptOriginalMissing", true,
                  [](TempFolder& d) { return EncryptInput(d.Path("gone.bin"), d.Path("gone.bin.vxo"), kTestKey); }, 0,
                  kJobOpenOriginalFailed, Then("Can't Open File: ", true), Is("Problem Opening ORIGINAL File")},
        FaultCase{"DecryptOriginalMissing", false,
                  [](TempFolder& d) { return DecryptInput(d.Path("gone.vxo"), d.Path("gone"), kTestKey); }, 0,
                  kJobOpenOriginalFailed, Then("Can't Open File: ", true), Is("Problem Opening ORIGINAL File")},
        FaultCase{"EncryptOriginalUnreadable", true,
                  [](TempFolder& d) {
                    JobInput in = EncryptInput(d.Path("folder"), d.Path("folder.vxo"), kTestKey);
                    mkdir(in.original_path.c_str(), 0755);
                    return in;
                  },
                  0, kJobReadFailed, Then("Can't Read File: ", true), Is("Problem Reading ORIGINAL File")},
        FaultCase{"EncryptResultingFolderMissing", true,
                  [](TempFolder& d) { return PlainJob(d, 10, "no/such/folder.vxo"); }, 0, kJobHeaderWriteFailed,
                  Is("Can't Open File. File Or Directory May Not Exist."), Resulting},
        FaultCase{"EncryptResultingFolderIsAFile", true,
                  [](TempFolder& d) {
                    d.WriteFile("afile", "x");
                    return PlainJob(d, 10, "afile/out.vxo");
                  },
                  0, kJobHeaderWriteFailed, Is("Can't Open File. File Or Directory May Not Exist."), Resulting},
        FaultCase{"DecryptResultingFolderMissing", false,
                  [](TempFolder& d) { return EncryptedJob(d, 10, "no/such/out.bin"); }, 0, kJobOpenResultingFailed,
                  Then("Can't Open File: ", false), Is("Problem Opening RESULTING File")},
        FaultCase{"EncryptHeaderWrittenShort", true, [](TempFolder& d) { return PlainJob(d, 100, "out.vxo"); }, 10,
                  kJobHeaderWriteFailed, Is("Problem Writing To File."), Resulting},
        FaultCase{"EncryptDiskFills", true, [](TempFolder& d) { return PlainJob(d, 5000, "out.vxo"); }, 1000,
                  kJobWriteFailed, Then("Insufficient Disk Space For Writing: ", false),
                  Is("Problem Writing RESULTING File")},
        FaultCase{"DecryptDiskFills", false, [](TempFolder& d) { return EncryptedJob(d, 5000, "out.bin"); }, 1000,
                  kJobWriteFailed, Then("Insufficient Disk Space For Writing: ", false),
                  Is("Problem Writing RESULTING File")},
        FaultCase{"EncryptOntoItself", true,
                  [](TempFolder& d) {
                    JobInput in = PlainJob(d, 10, "x");
                    in.resulting_path = in.original_path;
                    return in;
                  },
                  0, kJobSameFile,
                  SameFileTextFor, Is("Please Change RESULTING File")},
        FaultCase{"DecryptOntoItsHardLink", false,
                  [](TempFolder& d) {
                    JobInput in = EncryptedJob(d, 10, "link.vxo");
                    link(in.original_path.c_str(), in.resulting_path.c_str());
                    return in;
                  },
                  0, kJobSameFile, SameFileTextFor, Is("Please Change RESULTING File")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileJobTest, DiskFullLeavesWhatWasWritten) {
  const JobInput in = PlainJob(dir_, 5000, "out.vxo");
  {
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(Encrypt(in), kJobWriteFailed);
  }
  EXPECT_EQ(TempFolder::ReadFile(in.resulting_path).size(), 1000u);
}

TEST_F(FileJobTest, StopAskedEndsTheJobWithoutAMessage) {
  const JobInput in = PlainJob(dir_, 100, "out.vxo");
  const std::atomic<bool> stop{true};
  EXPECT_EQ(RunEncryptJob(in, state_, listener_, clock_, &stop), kJobStopped);
  ExpectMessage("", "");
  EXPECT_EQ(LastStatus(), "Encryption Routine NOT Completed");
  const std::string file = TempFolder::ReadFile(in.resulting_path);
  EXPECT_EQ(file.size(), static_cast<std::size_t>(ParseHeaderLength(AsBytes(file).first(25))));
}

TEST_F(FileJobTest, MessageOfAFailedJobIsEmptiedByTheNext) {
  EXPECT_EQ(Encrypt(EncryptInput(dir_.Path("gone"), dir_.Path("gone.vxo"), kTestKey)), kJobOpenOriginalFailed);
  EXPECT_EQ(Encrypt(PlainJob(dir_, 3, "ok.vxo")), kJobOk);
  ExpectMessage("", "");
}

TEST(PadLength, Rule) {
  const std::pair<std::int64_t, int> cases[] = {{0, 32}, {1, 31}, {31, 1}, {32, 0}, {33, 31}, {64, 0}, {25000, 24}};
  for (const auto& [n, p] : cases) EXPECT_EQ(PadLengthFor(n), p) << n;
}

}  // namespace
}  // namespace vexo
