/*
 * Tests the encrypt and decrypt jobs run through RunReportedJob. The fixture holds a ProgramState,
 * a listener that records statuses and reports, a fake clock and a JobIo that picks the chunk
 * size, cipher engine and progress spacing. Encryption writes a FileHeader header and then 32-byte
 * blocks, each enciphered under two Rijndael keys cut from the key text padded to 64 characters.
 * Decryption checks the header against the payload and strips the fill bytes. The cases cover
 * round trips at block edges, the key in force, damaged files, open, read and write faults under a
 * lowered file-size limit, stop requests, bulk engines against the reference form, and results
 * that appear whole or not at all.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cipher/BulkCipher.h"
#include "cipher/Rijndael.h"
#include "base/PendingFile.h"
#include "container/FileHeader.h"
#include "container/FileJob.h"
#include "app/RequestCycle.h"
#include "support/TempFolder.h"
#include "JobTestSupport.h"
#include "support/FileFaults.h"

namespace vexo {
namespace {

using test::AsBytes;
using test::DecryptInput;
using test::EncryptInput;
using test::FileSizeLimit;
using test::kOtherKey;
using test::kTestKey;
using test::TempFolder;

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  // The values run from 0 to 250 with a period of 251. Because 251 shares no factor with 32, a
  // 32-byte block recurs only 251 blocks (8032 bytes) later.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) % 251);
  return s;
}

std::string HeaderField(const std::string& file, int k) {
  // A negative or unparsable length is clamped to 0 below, so no field is found.
  const std::int32_t l = ParseHeaderLength(AsBytes(file).first(std::min<std::size_t>(file.size(), 25)));
  FixedText<1000> value;
  GetHeaderField(AsBytes(file), static_cast<std::size_t>(std::max(l, 0)), k, value, 1000);
  return value.str();
}

std::string Payload(const std::string& file) {
  // Takes the header length as valid; every byte past it is payload.
  return file.substr(static_cast<std::size_t>(ParseHeaderLength(AsBytes(file).first(25))));
}

class FileJobTest : public ::testing::Test {
 protected:
  JobResult Encrypt(const JobInput& in) {
    // Passes no stop flag and the current io_, so a test can swap io_ between calls.
    return RunReportedJob(kEncryptJob, in, state_, listener_, clock_, nullptr, io_);
  }
  JobResult Decrypt(const JobInput& in) { return RunReportedJob(kDecryptJob, in, state_, listener_, clock_, nullptr, io_); }

  // Encrypts `content` under kTestKey; returns the encrypted file's path.
  std::string EncryptedFile(const std::string& content, const std::string& name = "plain.bin") {
    // The encrypted file is named after the original plus ".vxo", and the path is returned even if
    // encryption failed.
    const std::string original = dir_.WriteFile(name, content);
    const std::string resulting = original + ".vxo";
    EXPECT_EQ(Encrypt(EncryptInput(original, resulting, kTestKey)), JobResult::kOk);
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
  // Starts in the bulk form; tests that need the reference form assign ReferenceJobIo before
  // running.
  JobIo io_ = BulkJobIo();
};

// --- Round trips -----------------------------------------------------------

struct RoundTripCase {
  std::size_t length;
  // The expected pad: 32 minus the length mod 32, but 0 for a positive multiple of 32.
  int pad;
  std::vector<std::string> progress;  // the same for both directions here
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.length << " bytes"; }

class RoundTripTest : public FileJobTest, public ::testing::WithParamInterface<RoundTripCase> {};

// The reference form reports after every further 10,000 bytes read.
TEST_P(RoundTripTest, EncryptsAndDecryptsBack) {
  const RoundTripCase& c = GetParam();
  io_ = ReferenceJobIo();
  const std::string content = Pattern(c.length);
  const std::string encrypted = EncryptedFile(content);

  const std::string file = TempFolder::ReadFile(encrypted);
  // Rounds up to whole blocks, e.g. 33 bytes give 2 blocks of 64 bytes and 0 bytes give none, even
  // with pad 32.
  const std::size_t blocks = (c.length + 31) / 32;
  EXPECT_EQ(HeaderField(file, kPadLengthField), std::to_string(c.pad));
  EXPECT_EQ(HeaderField(file, kLengthField), std::to_string(c.length));
  EXPECT_EQ(Payload(file).size(), blocks * 32);
  std::vector<std::string> expected = c.progress;
  // Reading 32 bytes at a time, the first report comes at 10016 (313 blocks, the first total of at
  // least 10,000) and the next at 20032.
  expected.push_back("Encryption Completed.  Bytes Processed = " + std::to_string(c.length));
  EXPECT_EQ(listener_.statuses(), expected);
  ExpectMessage("", "");

  // Earlier reports are counted so that only the statuses of the decryption are compared below.
  const std::size_t reports = listener_.reports().size();
  const std::string back = dir_.Path("back.bin");
  EXPECT_EQ(Decrypt(DecryptInput(encrypted, back, kTestKey)), JobResult::kOk);
  EXPECT_EQ(TempFolder::ReadFile(back), content);
  expected = c.progress;
  // Decryption counts payload bytes, so 25000 plain bytes report 782 blocks, that is 25024.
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
  // The key text is padded with the character '0' to 64 bytes; the first 32 give key A and the
  // next 32 give key B, both for 256-bit keys and blocks.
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
  // Deciphering with B and then A undoes enciphering with A and then B.
  RijndaelDecryptBlock(s, 256, 256, b);
  RijndaelDecryptBlock(s, 256, 256, a);
  RijndaelStoreState(s, block);
  // Five bytes and 27 zero bytes (not the character '0').
  EXPECT_EQ(std::string(block.begin(), block.end()), std::string("hello") + std::string(27, '\0'));
}

TEST_F(FileJobTest, SameInputGivesSamePayloadAndEqualBlocksEncipherAlike) {
  const std::string content = std::string(32, 'A') + std::string(32, 'A') + "tail";
  const std::string first = TempFolder::ReadFile(EncryptedFile(content, "one.bin"));
  // Setting the fake clock gives the second header a known date and time that differ from the
  // first.
  clock_.Set(LocalTime{2024, 1, 2, 3, 4, 5});
  const std::string second = TempFolder::ReadFile(EncryptedFile(content, "two.bin"));

  EXPECT_NE(HeaderField(first, kDateField), HeaderField(second, kDateField));
  EXPECT_EQ(HeaderField(second, kDateField), "2024-01-02");
  EXPECT_EQ(HeaderField(second, kTimeField), "03:04:05");
  const std::string payload = Payload(first);
  // The payload depends only on the content and key, so different header dates leave it identical.
  EXPECT_EQ(payload, Payload(second));
  // The first two blocks are both 32 'A' bytes and encipher alike, while the third block, "tail"
  // plus fill, differs.
  EXPECT_EQ(payload.substr(0, 32), payload.substr(32, 32));
  EXPECT_NE(payload.substr(0, 32), payload.substr(64, 32));
}

TEST_F(FileJobTest, ZeroBytesInTheScrambledHeaderDoNotMoveThePayload) {
  // orig_file_name= starts at a fixed position for this nickname; make every
  // byte of the name scramble to zero.
  JobInput probe = EncryptInput(dir_.WriteFile("x", "x"), dir_.Path("probe.vxo"), kTestKey);
  // An empty name, built as a probe, shows where the name's value begins in the header.
  probe.original_name = "";
  ASSERT_EQ(Encrypt(probe), JobResult::kOk);
  std::string plain = TempFolder::ReadFile(probe.resulting_path);
  // The file is cut to its header before unscrambling, so payload bytes are not altered too.
  plain.resize(static_cast<std::size_t>(ParseHeaderLength(AsBytes(plain).first(25))));
  UnscrambleText(plain);
  const std::size_t start = plain.find("orig_file_name=") + 15;

  const std::string content = Pattern(100);
  JobInput in = EncryptInput(dir_.WriteFile("high.bin", content), dir_.Path("high.vxo"), kTestKey);
  in.original_name.clear();
  // As in the header tests, 0xFC plus i mod 4 meets the offset 4 minus i mod 4 and wraps to zero.
  for (std::size_t i = start; i < start + 6; ++i) in.original_name.push_back(static_cast<char>(0xFC + i % 4));
  ASSERT_EQ(Encrypt(in), JobResult::kOk);

  const std::string file = TempFolder::ReadFile(in.resulting_path);
  const std::size_t l = static_cast<std::size_t>(ParseHeaderLength(AsBytes(file).first(25)));
  EXPECT_EQ(std::count(file.begin(), file.begin() + static_cast<long>(l), '\0'), 6);
  // 100 bytes make 4 blocks, so the payload starts exactly at the recorded length despite the six
  // zero bytes.
  EXPECT_EQ(file.size(), l + 4 * 32);
  EXPECT_EQ(HeaderField(file, kNameField), in.original_name);

  EXPECT_EQ(Decrypt(DecryptInput(in.resulting_path, dir_.Path("high.out"), kTestKey)), JobResult::kOk);
  EXPECT_EQ(TempFolder::ReadFile(dir_.Path("high.out")), content);
}

// --- The key in force ------------------------------------------------------

TEST_F(FileJobTest, WrongKeyIsRefusedWheneverTheLastBlockHasFillBytes) {
  // Pattern lengths 1 to 31 leave 31 down to 1 fill bytes in the single block. Under another key
  // these do not decipher to the zeros written, so each file is refused.
  for (std::size_t n = 1; n <= 31; ++n) {  // pad lengths 31 down to 1
    SCOPED_TRACE(n);
    const std::string encrypted = EncryptedFile(Pattern(n), "short" + std::to_string(n));
    const std::string out = dir_.Path("out" + std::to_string(n));
    EXPECT_EQ(Decrypt(DecryptInput(encrypted, out, kOtherKey)), JobResult::kWrongKey);
    ExpectMessage("The Key In Force Does Not Fit This File: " + encrypted, "Wrong Key");
    EXPECT_EQ(LastStatus(), "Decryption Routine NOT Completed");
    // Refusal leaves no output file under the resulting name.
    EXPECT_FALSE(TempFolder::Exists(out));
  }
}

TEST_F(FileJobTest, WrongKeyCannotBeSeenWithoutFillBytes) {
  const std::string content = Pattern(64);
  const std::string encrypted = EncryptedFile(content);
  const std::string out = dir_.Path("out.bin");
  // 64 bytes take pad 0, so there are no fill bytes to check; the job succeeds and writes 64 wrong
  // bytes.
  EXPECT_EQ(Decrypt(DecryptInput(encrypted, out, kOtherKey)), JobResult::kOk);
  const std::string wrong = TempFolder::ReadFile(out);
  EXPECT_EQ(wrong.size(), content.size());
  EXPECT_NE(wrong, content);
  EXPECT_EQ(LastStatus(), "Decryption Completed.   Bytes Processed = 64");
}

TEST_F(FileJobTest, KeyTextWithTrailingZeroCharacterEnciphersAlike) {
  const std::string original = dir_.WriteFile("k.bin", Pattern(40));
  ASSERT_EQ(Encrypt(EncryptInput(original, dir_.Path("a.vxo"), "abc")), JobResult::kOk);
  // Padding with the character '0' makes "abc" plus 61 zeros the same 64 bytes as "abc0" plus 60
  // zeros, so both keys are one key.
  ASSERT_EQ(Encrypt(EncryptInput(original, dir_.Path("b.vxo"), "abc0")), JobResult::kOk);
  EXPECT_EQ(Payload(TempFolder::ReadFile(dir_.Path("a.vxo"))), Payload(TempFolder::ReadFile(dir_.Path("b.vxo"))));
}

// --- Damaged files ---------------------------------------------------------

TEST_F(FileJobTest, PayloadThatDoesNotMatchTheHeaderIsRefusedWithoutOutput) {
  const std::string content = Pattern(100);  // 4 blocks, pad 28
  const std::string whole = TempFolder::ReadFile(EncryptedFile(content));
  const std::size_t l = static_cast<std::size_t>(ParseHeaderLength(AsBytes(whole).first(25)));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut at the header's end", whole.substr(0, l)},
      {"cut on a block boundary", whole.substr(0, whole.size() - 32)},
      {"cut inside a block", whole.substr(0, whole.size() - 10)},
      {"one block too many", whole + whole.substr(l, 32)},
      {"a few bytes too many", whole + "extra"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string encrypted = dir_.WriteFile("damaged.vxo", c.bytes);
    const std::string out = dir_.Path("out.bin");
    EXPECT_EQ(Decrypt(DecryptInput(encrypted, out, kTestKey)), JobResult::kDamaged);
    ExpectMessage("ORIGINAL File: " + encrypted, "File Appears Damaged, Not Correct Length.");
    EXPECT_EQ(LastStatus(), "Decryption Routine NOT Completed");
    EXPECT_FALSE(TempFolder::Exists(out));
    // Counts files of the job's unfinished output left in the folder; a refusal must leave none.
    EXPECT_EQ(test::IncompleteFiles(dir_.path()), 0);
  }
}

struct DamageCase {
  const char* name;
  // Edits the header values the decrypt job takes from its JobInput; the file itself stays as
  // encrypted, as the comparison with before shows.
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
  // The encrypted file's size lets a case point the header length past or just short of the end.
  c.damage(in, static_cast<std::int32_t>(before.size()));
  // Taken after the setup, so a descriptor left open by the job shows as a difference.
  const int fds = test::OpenDescriptorCount();

  EXPECT_EQ(Decrypt(in), JobResult::kDamaged);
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
                      // Payload of 127 bytes: three misaligned blocks.
                      DamageCase{"PayloadNotWholeBlocks", [](JobInput& in, std::int32_t) { ++in.header_length; },
                                 false, 0},
                      // Payload of 5 bytes: no whole block at all.
                      DamageCase{"PayloadUnderABlock",
                                 [](JobInput& in, std::int32_t size) { in.header_length = size - 5; }, false, 0},
                      DamageCase{"RecordedLengthTooLong", [](JobInput& in, std::int32_t) { in.original_length += 32; },
                                 false, 0},
                      DamageCase{"RecordedLengthNegative", [](JobInput& in, std::int32_t) { in.original_length = -1; },
                                 false, 0},
                      DamageCase{"PadDisagreesWithLength", [](JobInput& in, std::int32_t) { in.pad_length = 27; },
                                 false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Bad input and faults --------------------------------------------------

struct FaultCase {
  const char* name;
  bool encrypt;
  // Builds the job in `dir` and says what the job must report.
  std::function<JobInput(TempFolder& dir)> setup;
  // The job runs under this limit, and writing past it fails with "File too large".
  rlim_t file_size_limit;  // 0: none
  JobResult result;
  std::function<std::string(const JobInput&)> text;
  std::function<std::string(const JobInput&)> caption;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Reads only regular files, so a missing path and a folder both compare as empty text before and
// after.
std::string ContentIfFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? TempFolder::ReadFile(path) : "";
}

class JobFaultTest : public FileJobTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(JobFaultTest, EndsWithItsMessageAndLeavesTheOriginalAlone) {
  // Whatever the fault, the job must give its message, a NOT Completed status, no leaked
  // descriptor, an untouched original, no new or lost resulting file and no unfinished output.
  const FaultCase& c = GetParam();
  const JobInput in = c.setup(dir_);
  const bool original_exists = TempFolder::Exists(in.original_path);
  const std::string original_before = ContentIfFile(in.original_path);
  const bool resulting_existed = TempFolder::Exists(in.resulting_path);
  const int fds = test::OpenDescriptorCount();

  JobResult result;
  {
    // The limit lives only in this block, so it is restored before the checks below read and write
    // files.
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
  EXPECT_EQ(TempFolder::Exists(in.resulting_path), resulting_existed);
  EXPECT_EQ(test::IncompleteFiles(dir_.path()), 0);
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
  EXPECT_EQ(RunReportedJob(kEncryptJob, enc, state, listener, clock), JobResult::kOk);
  return DecryptInput(enc.resulting_path, dir.Path(resulting), kTestKey);
}

// Header-write faults use the resulting path as their caption.
std::string Resulting(const JobInput& in) { return in.resulting_path; }
std::string SameFileTextFor(const JobInput& in) { return SameFileText(in.original_path, in.resulting_path); }
std::function<std::string(const JobInput&)> Is(std::string text) {
  return [text](const JobInput&) { return text; };
}
// Builds the expected text as the prefix plus either the original or the resulting path.
std::function<std::string(const JobInput&)> Then(std::string prefix, bool original) {
  return [prefix, original](const JobInput& in) { return prefix + (original ? in.original_path : in.resulting_path); };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobFaultTest,
    ::testing::Values(
        FaultCase{"EncryptOriginalMissing", true,
                  [](TempFolder& d) { return EncryptInput(d.Path("gone.bin"), d.Path("gone.bin.vxo"), kTestKey); }, 0,
                  JobResult::kOpenOriginalFailed, Then("Can't Open File: ", true), Is("Problem Opening ORIGINAL File")},
        FaultCase{"DecryptOriginalMissing", false,
                  [](TempFolder& d) { return DecryptInput(d.Path("gone.vxo"), d.Path("gone"), kTestKey); }, 0,
                  JobResult::kOpenOriginalFailed, Then("Can't Open File: ", true), Is("Problem Opening ORIGINAL File")},
        FaultCase{"EncryptOriginalUnreadable", true,
                  [](TempFolder& d) {
                    // The original is a folder, so it can be opened but not read, which gives
                    // kReadFailed rather than an open failure.
                    JobInput in = EncryptInput(d.Path("folder"), d.Path("folder.vxo"), kTestKey);
                    mkdir(in.original_path.c_str(), 0755);
                    return in;
                  },
                  0, JobResult::kReadFailed, Then("Can't Read File: ", true), Is("Problem Reading ORIGINAL File")},
        FaultCase{"EncryptResultingFolderMissing", true,
                  [](TempFolder& d) { return PlainJob(d, 10, "no/such/folder.vxo"); }, 0, JobResult::kHeaderWriteFailed,
                  Is("Can't Open File. File Or Directory May Not Exist. (No such file or directory)"), Resulting},
        FaultCase{"EncryptResultingFolderIsAFile", true,
                  [](TempFolder& d) {
                    d.WriteFile("afile", "x");
                    return PlainJob(d, 10, "afile/out.vxo");
                  },
                  0, JobResult::kHeaderWriteFailed,
                  Is("Can't Open File. File Or Directory May Not Exist. (Not a directory)"), Resulting},
        FaultCase{"DecryptResultingFolderMissing", false,
                  [](TempFolder& d) { return EncryptedJob(d, 10, "no/such/out.bin"); }, 0,
                  JobResult::kOpenResultingFailed,
                  [](const JobInput& in) {
                    return "Can't Open File: " + in.resulting_path + " (No such file or directory)";
                  },
                  Is("Problem Opening RESULTING File")},
        FaultCase{"EncryptHeaderWrittenShort", true, [](TempFolder& d) { return PlainJob(d, 100, "out.vxo"); }, 10,
                  JobResult::kHeaderWriteFailed, Is("Problem Writing To File. (File too large)"), Resulting},
        // Every failed write gives the system's reason: here the file-size
        // limit that stands in for a full disk.
        FaultCase{"EncryptDiskFills", true, [](TempFolder& d) { return PlainJob(d, 5000, "out.vxo"); }, 1000,
                  JobResult::kWriteFailed,
                  [](const JobInput& in) {
                    return "Insufficient Disk Space For Writing: " + in.resulting_path + " (File too large)";
                  },
                  Is("Problem Writing RESULTING File")},
        FaultCase{"DecryptDiskFills", false, [](TempFolder& d) { return EncryptedJob(d, 5000, "out.bin"); }, 1000,
                  JobResult::kWriteFailed,
                  [](const JobInput& in) {
                    return "Insufficient Disk Space For Writing: " + in.resulting_path + " (File too large)";
                  },
                  Is("Problem Writing RESULTING File")},
        FaultCase{"EncryptOntoItself", true,
                  [](TempFolder& d) {
                    JobInput in = PlainJob(d, 10, "x");
                    in.resulting_path = in.original_path;
                    return in;
                  },
                  0, JobResult::kSameFile,
                  SameFileTextFor, Is("Please Change RESULTING File")},
        FaultCase{"DecryptOntoItsHardLink", false,
                  [](TempFolder& d) {
                    JobInput in = EncryptedJob(d, 10, "link.vxo");
                    // The hard link gives the resulting path the same file under another name,
                    // which is still refused as kSameFile; the link existed before, so it still
                    // exists after.
                    link(in.original_path.c_str(), in.resulting_path.c_str());
                    return in;
                  },
                  0, JobResult::kSameFile, SameFileTextFor, Is("Please Change RESULTING File")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileJobTest, StopAskedEndsTheJobWithoutAMessageOrOutput) {
  const JobInput in = PlainJob(dir_, 100, "out.vxo");
  // Set before the job starts, so it ends without a message and without writing a file.
  const std::atomic<bool> stop{true};
  EXPECT_EQ(RunReportedJob(kEncryptJob, in, state_, listener_, clock_, &stop), JobResult::kStopped);
  ExpectMessage("", "");
  EXPECT_EQ(LastStatus(), "Encryption Routine NOT Completed");
  EXPECT_FALSE(TempFolder::Exists(in.resulting_path));
  EXPECT_EQ(test::IncompleteFiles(dir_.path()), 0);
}

TEST_F(FileJobTest, MessageOfAFailedJobIsEmptiedByTheNext) {
  EXPECT_EQ(Encrypt(EncryptInput(dir_.Path("gone"), dir_.Path("gone.vxo"), kTestKey)), JobResult::kOpenOriginalFailed);
  // A successful job empties the message left by the failed one before it.
  EXPECT_EQ(Encrypt(PlainJob(dir_, 3, "ok.vxo")), JobResult::kOk);
  ExpectMessage("", "");
}

// --- The bulk form against the reference form ------------------------------

// The same ORIGINAL encrypted through the reference form (32-byte reads and
// writes, byte-wise cipher) and through chunks with each engine gives the
// same file, and each decrypts the other's file to the same bytes.
TEST_F(FileJobTest, BulkFormWritesTheReferenceFormsBytes) {
  constexpr std::size_t kChunk = 4096;
  // Sizes sit on either side of the 32-byte block and the 4096-byte chunk edges, e.g. 3 chunks
  // plus 7 bytes.
  const std::size_t sizes[] = {0, 1, 31, 32, 33, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 7};
  for (const CipherEngine engine :
       {CipherEngine::kReference, CipherEngine::kTable, CipherEngine::kAesNi, CipherEngine::kVaes}) {
    // Engines that this processor lacks are skipped with a printed line rather than failed.
    if (!CipherEngineSupported(engine)) {
      std::printf("[ skipped  ] engine %s: not on this processor\n", std::string(CipherEngineName(engine)).c_str());
      continue;
    }
    for (const std::size_t n : sizes) {
      SCOPED_TRACE(std::string(CipherEngineName(engine)) + " " + std::to_string(n));
      const std::string content = Pattern(n);
      const JobInput plain = EncryptInput(dir_.WriteFile("p.bin", content), dir_.Path("ref.vxo"), kTestKey);
      JobInput bulk_plain = plain;
      bulk_plain.resulting_path = dir_.Path("bulk.vxo");

      io_ = ReferenceJobIo();
      ASSERT_EQ(Encrypt(plain), JobResult::kOk);
      // The third value is the spacing between progress reports; zero lets each due report
      // through.
      io_ = JobIo{kChunk, engine, std::chrono::milliseconds{0}};
      ASSERT_EQ(Encrypt(bulk_plain), JobResult::kOk);
      const std::string reference = TempFolder::ReadFile(plain.resulting_path);
      ASSERT_EQ(TempFolder::ReadFile(bulk_plain.resulting_path), reference);

      // io_ is still the bulk form here, so the bulk engine decrypts the reference file; the
      // reference form does the same below.
      ASSERT_EQ(Decrypt(DecryptInput(plain.resulting_path, dir_.Path("bulk.out"), kTestKey)), JobResult::kOk);
      io_ = ReferenceJobIo();
      ASSERT_EQ(Decrypt(DecryptInput(plain.resulting_path, dir_.Path("ref.out"), kTestKey)), JobResult::kOk);
      EXPECT_EQ(TempFolder::ReadFile(dir_.Path("bulk.out")), content);
      EXPECT_EQ(TempFolder::ReadFile(dir_.Path("ref.out")), content);
      // The names are freed so that the next size does not find an existing resulting file, which
      // would be refused.
      for (const char* name : {"ref.vxo", "bulk.vxo", "bulk.out", "ref.out"}) unlink(dir_.Path(name).c_str());
    }
  }
}

TEST_F(FileJobTest, ProgramsOwnChunksGiveTheReferenceBytes) {
  const std::string content = Pattern((std::size_t{1} << 20) + 33);  // one chunk and a bit
  const JobInput plain = EncryptInput(dir_.WriteFile("p.bin", content), dir_.Path("bulk.vxo"), kTestKey);
  JobInput ref_plain = plain;
  ref_plain.resulting_path = dir_.Path("ref.vxo");
  ASSERT_EQ(Encrypt(plain), JobResult::kOk);
  io_ = ReferenceJobIo();
  ASSERT_EQ(Encrypt(ref_plain), JobResult::kOk);
  EXPECT_EQ(TempFolder::ReadFile(plain.resulting_path), TempFolder::ReadFile(ref_plain.resulting_path));
  // The bulk form must also decrypt its own file back to the original content.
  io_ = BulkJobIo();
  ASSERT_EQ(Decrypt(DecryptInput(plain.resulting_path, dir_.Path("back"), kTestKey)), JobResult::kOk);
  EXPECT_EQ(TempFolder::ReadFile(dir_.Path("back")), content);
}

TEST_F(FileJobTest, ChunkedProgressComesPerChunkAndEndsExact) {
  io_ = JobIo{4096, ActiveCipherEngine(), std::chrono::milliseconds{0}};
  EncryptedFile(Pattern(25000));
  // Reports come at chunk ends, once a further 10,000 bytes are done: 12288 is the first total of
  // 3 chunks, the next is due from 22288 and comes at 24576 (6 chunks), and the final line gives
  // the exact 25000.
  EXPECT_EQ(listener_.statuses(), (std::vector<std::string>{"Bytes Processed = 12288", "Bytes Processed = 24576",
                                                            "Encryption Completed.  Bytes Processed = 25000"}));
}

// The program's own pace: the first report comes once 10,000 bytes are
// done, later ones at most about ten times a second.
TEST_F(FileJobTest, BulkProgressIsSpacedOut) {
  // No hour passes during the job, so every report after the first is held back, and only the
  // completion line follows.
  io_ = JobIo{4096, ActiveCipherEngine(), std::chrono::hours{1}};
  EncryptedFile(Pattern(25000));
  EXPECT_EQ(listener_.statuses(), (std::vector<std::string>{"Bytes Processed = 12288",
                                                            "Encryption Completed.  Bytes Processed = 25000"}));
}

// --- Whole or absent ----------------------------------------------------------

TEST_F(FileJobTest, DiskFullAtAnyPointLeavesNoOutputAndTheEarlierFileIntact) {
  // 2 MiB plus 7 bytes, with the 7 bytes filling one last block.
  const std::size_t n = 2 * (std::size_t{1} << 20) + 7;  // three chunks, the last of one block
  const std::string content = Pattern(n);
  const std::string original = dir_.WriteFile("plain.bin", content);
  ASSERT_EQ(Encrypt(EncryptInput(original, dir_.Path("whole.vxo"), kTestKey)), JobResult::kOk);
  const std::string whole = TempFolder::ReadFile(dir_.Path("whole.vxo"));
  // The header length of a free run places the limits in the header, the first chunk, the middle
  // (l plus 1.5 MiB) or the last block.
  const rlim_t l = static_cast<rlim_t>(ParseHeaderLength(AsBytes(whole).first(25)));

  const struct {
    const char* name;
    bool encrypt;
    rlim_t limit;
    JobResult result;
  } cases[] = {
      {"encrypt: in the header", true, 10, JobResult::kHeaderWriteFailed},
      {"encrypt: in the first chunk", true, l + 100, JobResult::kWriteFailed},
      {"encrypt: in the middle", true, l + (rlim_t{3} << 19), JobResult::kWriteFailed},
      {"encrypt: in the last block", true, static_cast<rlim_t>(whole.size()) - 10, JobResult::kWriteFailed},
      {"decrypt: in the first chunk", false, 100, JobResult::kWriteFailed},
      {"decrypt: in the middle", false, rlim_t{3} << 19, JobResult::kWriteFailed},
      {"decrypt: in the last block", false, static_cast<rlim_t>(n) - 3, JobResult::kWriteFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The user agreed to replace an earlier file; it stays as it was.
    const std::string out = dir_.WriteFile("out", "earlier file");
    JobInput in = c.encrypt ? EncryptInput(original, out, kTestKey) : DecryptInput(dir_.Path("whole.vxo"), out, kTestKey);
    in.replace_existing = true;
    JobResult result;
    {
      FileSizeLimit limit(c.limit);
      ASSERT_TRUE(limit.ok());
      result = c.encrypt ? Encrypt(in) : Decrypt(in);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(TempFolder::ReadFile(out), "earlier file");
    EXPECT_EQ(test::IncompleteFiles(dir_.path()), 0);
  }

  // A small file goes out with its header in one write; an empty one has
  // the header alone. Either way a short write is told as before. Limits
  // are given from the end of the file's own header.
  const struct {
    std::size_t size;
    long from_header_end;
    JobResult result;
  } small[] = {
      {0, -1, JobResult::kHeaderWriteFailed},   {100, -200, JobResult::kHeaderWriteFailed},
      {100, -1, JobResult::kHeaderWriteFailed}, {100, 10, JobResult::kWriteFailed},
      {0, 0, JobResult::kOk},                   {100, 128, JobResult::kOk},
  };
  for (const auto& c : small) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.from_header_end) + " from the header's end");
    const std::string plain = dir_.WriteFile("small", Pattern(c.size));
    // Removed before the probe and again after it, since an existing result would be refused
    // without agreement.
    unlink(dir_.Path("small.vxo").c_str());
    ASSERT_EQ(Encrypt(EncryptInput(plain, dir_.Path("small.vxo"), kTestKey)), JobResult::kOk);
    // The header length from a free run; each limit below is counted from its end.
    const long header = ParseHeaderLength(AsBytes(TempFolder::ReadFile(dir_.Path("small.vxo"))).first(25));
    unlink(dir_.Path("small.vxo").c_str());
    JobResult result;
    {
      FileSizeLimit limit(static_cast<rlim_t>(header + c.from_header_end));
      ASSERT_TRUE(limit.ok());
      result = Encrypt(EncryptInput(plain, dir_.Path("small.vxo"), kTestKey));
    }
    EXPECT_EQ(result, c.result);
    // Only a job that completes leaves the file; every short write leaves nothing under the name.
    EXPECT_EQ(TempFolder::Exists(dir_.Path("small.vxo")), c.result == JobResult::kOk);
    EXPECT_EQ(test::IncompleteFiles(dir_.path()), 0);
  }
}

TEST_F(FileJobTest, AgreedReplacementHappensOnlyForAWholeCheckedResult) {
  const std::string content = Pattern(100);
  const std::string encrypted = EncryptedFile(content);
  const std::string out = dir_.Path("out.bin");

  JobInput wrong_key = DecryptInput(encrypted, out, kOtherKey);
  wrong_key.replace_existing = true;
  dir_.WriteFile("out.bin", "keep me");
  EXPECT_EQ(Decrypt(wrong_key), JobResult::kWrongKey);
  EXPECT_EQ(TempFolder::ReadFile(out), "keep me");

  JobInput damaged = DecryptInput(encrypted, out, kTestKey);
  damaged.replace_existing = true;
  // 100 bytes need pad 28, so pad 3 marks the file as damaged.
  damaged.pad_length = 3;
  EXPECT_EQ(Decrypt(damaged), JobResult::kDamaged);
  EXPECT_EQ(TempFolder::ReadFile(out), "keep me");

  JobInput good = DecryptInput(encrypted, out, kTestKey);
  good.replace_existing = true;
  EXPECT_EQ(Decrypt(good), JobResult::kOk);
  EXPECT_EQ(TempFolder::ReadFile(out), content);
  EXPECT_EQ(test::IncompleteFiles(dir_.path()), 0);
}

TEST_F(FileJobTest, FileThatAppearedWithoutAgreementIsKept) {
  const std::string encrypted = EncryptedFile(Pattern(100));
  const std::string out = dir_.WriteFile("out.bin", "appeared meanwhile");
  // The name was taken without agreement to replace it, so the job refuses and keeps the file.
  EXPECT_EQ(Decrypt(DecryptInput(encrypted, out, kTestKey)), JobResult::kResultingExists);
  ExpectMessage("A File Of This Name Appeared While The Job Ran. It Was Kept And Nothing Was Written: " + out,
                "RESULTING File ALREADY EXISTS");
  EXPECT_EQ(TempFolder::ReadFile(out), "appeared meanwhile");
  EXPECT_EQ(test::IncompleteFiles(dir_.path()), 0);
}

TEST_F(FileJobTest, LinkAtResultingIsReplacedNeverWrittenThrough) {
  const std::string content = Pattern(100);
  const std::string encrypted = EncryptedFile(content);
  const std::string target = dir_.WriteFile("target", "someone else's file");
  const std::string out = dir_.Path("out.bin");
  // out is a symbolic link to another file that must never be written through.
  ASSERT_EQ(symlink(target.c_str(), out.c_str()), 0);

  JobInput in = DecryptInput(encrypted, out, kTestKey);
  EXPECT_EQ(Decrypt(in), JobResult::kResultingExists);  // not agreed: the link stays
  struct stat st {};
  ASSERT_EQ(lstat(out.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  in.replace_existing = true;
  // With agreement the link itself is replaced by a regular file, and its target keeps its text.
  EXPECT_EQ(Decrypt(in), JobResult::kOk);
  ASSERT_EQ(lstat(out.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(TempFolder::ReadFile(out), content);
  EXPECT_EQ(TempFolder::ReadFile(target), "someone else's file");
}

TEST_F(FileJobTest, RenameThatFailsLeavesNoOutput) {
  const std::string encrypted = EncryptedFile(Pattern(100));
  const std::string out = dir_.Path("out.bin");
  // A non-empty folder under the resulting name makes the final rename fail, with "Is a directory"
  // as the reason.
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  dir_.WriteFile("out.bin/inside", "x");
  JobInput in = DecryptInput(encrypted, out, kTestKey);
  in.replace_existing = true;
  EXPECT_EQ(Decrypt(in), JobResult::kWriteFailed);
  ExpectMessage("Can't Give The Finished File Its Name: " + out + " (Is a directory)", "Problem Writing RESULTING File");
  EXPECT_EQ(TempFolder::ReadFile(out + "/inside"), "x");
  EXPECT_EQ(test::IncompleteFiles(dir_.path()), 0);
}

TEST_F(FileJobTest, DecryptedFilesAreOwnerOnlyAndEncryptedFilesUsual) {
  // With a umask of 022, the encrypted file gets UsualFileMode while the decrypted file still
  // comes out as 0600; the old mask is restored afterwards.
  const mode_t old_mask = umask(022);
  const std::string encrypted = EncryptedFile(Pattern(10));
  ASSERT_EQ(Decrypt(DecryptInput(encrypted, dir_.Path("out.bin"), kTestKey)), JobResult::kOk);
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat(encrypted.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, UsualFileMode());
  ASSERT_EQ(stat(dir_.Path("out.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileJobTest, OriginalThatChangedSinceTheRequestIsRefused) {
  for (const char* change : {"grown", "shrunk"}) {
    SCOPED_TRACE(change);
    const std::string original = dir_.WriteFile("plain.bin", Pattern(100));
    // The input is built from the 100-byte file before it changes to 108 or 92 bytes, so the job
    // finds a size other than the one in its request.
    const JobInput in = EncryptInput(original, dir_.Path("out.vxo"), kTestKey);
    dir_.WriteFile("plain.bin", Pattern(std::string_view(change) == "grown" ? 108 : 92));
    EXPECT_EQ(Encrypt(in), JobResult::kOriginalChanged);
    ExpectMessage("ORIGINAL File: " + original, "ORIGINAL File Changed While Being Encrypted");
    EXPECT_FALSE(TempFolder::Exists(in.resulting_path));
    EXPECT_EQ(test::IncompleteFiles(dir_.path()), 0);
  }
}

TEST_F(FileJobTest, PipeAsOriginalIsRefusedWithoutWaitingForAWriter) {
  const std::string pipe = dir_.Path("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // /dev/null is not a regular file and is refused as a read failure.
  EXPECT_EQ(Encrypt(EncryptInput("/dev/null", dir_.Path("out.vxo"), kTestKey)), JobResult::kReadFailed);
  JobInput in = EncryptInput(dir_.WriteFile("x", ""), dir_.Path("out.vxo"), kTestKey);
  // The input comes from a real file, and only the path is then pointed at the FIFO, which has no
  // writer.
  in.original_path = pipe;
  EXPECT_EQ(Encrypt(in), JobResult::kReadFailed);
  EXPECT_FALSE(TempFolder::Exists(dir_.Path("out.vxo")));
}

// An empty file may also be written with one block of fill bytes (pad
// length 32); that block tells a wrong key too.
TEST_F(FileJobTest, EmptyFileWithAFillBlockRefusesAWrongKey) {
  // An empty file normally has no payload blocks, as the 0-byte round trip shows.
  std::string file = TempFolder::ReadFile(EncryptedFile(""));
  std::string key(kTestKey);
  key.append(64 - key.size(), '0');
  // The key is split as in the block test: the text is padded with '0' to 64 bytes and cut into
  // two 32-byte halves.
  const BlockPairCipher cipher(CipherEngine::kReference, AsBytes(key).first<32>(), AsBytes(key).subspan(32).first<32>());
  std::array<std::uint8_t, 32> block{};
  // Enciphers 32 zero bytes, a block that is all fill, under the test key.
  cipher.EncryptBlocks(block.data(), block.data(), 1);
  file.append(block.begin(), block.end());
  const std::string encrypted = dir_.WriteFile("empty.vxo", file);

  EXPECT_EQ(Decrypt(DecryptInput(encrypted, dir_.Path("wrong"), kOtherKey)), JobResult::kWrongKey);
  EXPECT_FALSE(TempFolder::Exists(dir_.Path("wrong")));
  EXPECT_EQ(Decrypt(DecryptInput(encrypted, dir_.Path("right"), kTestKey)), JobResult::kOk);
  EXPECT_EQ(TempFolder::ReadFile(dir_.Path("right")), "");
}

TEST(PadLength, Rule) {
  // For example, 25000 mod 32 is 8, so pad 24; 0 takes a whole fill block of 32, and 32 and 64
  // take none.
  const std::pair<std::int64_t, int> cases[] = {{0, 32}, {1, 31}, {31, 1}, {32, 0}, {33, 31}, {64, 0}, {25000, 24}};
  for (const auto& [n, p] : cases) EXPECT_EQ(PadLengthFor(n), p) << n;
}

}  // namespace
}  // namespace vexo
