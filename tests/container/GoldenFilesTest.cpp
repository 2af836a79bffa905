// The files in tests/data were made once, outside this program: the header
// texts written out by hand, scrambled by the header rule, and the payloads
// enciphered with libmcrypt's rijndael-256 in ECB mode. They pin what the
// program writes and reads to bytes that do not come from its own code, so a
// change that moves the writer and the reader together still shows here.
//
//   golden_notes.txt.vxo  "hello" (notes.txt, 5 bytes) under the key text
//                         Golden42, nickname alpha.key, 2005-07-25 18:47:52
//   golden_home.key       the key text Golden42 as the key store saves it at
//                         /home/user/.local/share/vexosafe/keys/home.key,
//                         with no key in force before, at the same moment
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "base/FixedText.h"
#include "base/TextHelpers.h"
#include "container/FileHeader.h"
#include "container/FileJob.h"
#include "keys/KeyStore.h"
#include "support/SampleHeader.h"
#include "support/TempFolder.h"

#ifndef VEXO_GOLDEN_DATA
#error "VEXO_GOLDEN_DATA must name the folder of the golden files"
#endif

namespace vexo {
namespace {

using test::TempFolder;

constexpr std::string_view kGoldenKey = "Golden42";
constexpr std::string_view kPlain = "hello";

constexpr std::string_view kNotesHeader =
    "header_length=0000000238,crc=777,vexo_ver=1.1.0.1,vexo_type=1,pad_length=27,nickname=alpha.key,"
    "orig_file_name=notes.txt,orig_file_length=5,user_name=user,org_name=org,user_data=userdata,"
    "enc_date=2005-07-25,enc_time=18:47:52,enc_zone=zone,";

constexpr std::string_view kHomeKeyPath = "/home/user/.local/share/vexosafe/keys/home.key";
constexpr std::string_view kHomeKeyHeader =
    "header_length=0000000256,crc=777,vexo_ver=1.1.0.1,vexo_type=1,pad_length=24,nickname=,"
    "orig_file_name=/home/user/.local/share/vexosafe/keys/home.key,orig_file_length=32,user_name=user_key,"
    "org_name=,user_data=,enc_date=2005-07-25,enc_time=18:47:52,enc_zone=,";

// The default master key after the fixed permutation.
constexpr std::string_view kPermutedMasterKey = "UgTW84s59z2c6qANmxYjH37epbLdVKRF";

std::string GoldenFolder() { return std::string(VEXO_GOLDEN_DATA) + "/"; }

std::string ReadGolden(std::string_view name) { return TempFolder::ReadFile(GoldenFolder() + std::string(name)); }

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string Unscrambled(std::string_view scrambled) {
  std::string text(scrambled);
  UnscrambleText(text);
  return text;
}

std::string HeaderValue(std::string_view file, std::int32_t header_length, int field) {
  FixedText<1000> value;
  GetHeaderField(Bytes(file), static_cast<std::size_t>(header_length), field, value, 1000);
  return value.str();
}

std::string JobKeyText(std::string_view key) {
  std::string text(key);
  text.resize(64, '0');
  return text;
}

class GoldenMoment final : public Clock {
 public:
  LocalTime Now() const override { return LocalTime{2005, 7, 25, 18, 47, 52}; }
};

class QuietListener final : public JobListener {
 public:
  void OnJobProgress(std::int64_t, std::int64_t) override {}
};

// ------------------------------------------------------------ encrypted file

TEST(GoldenFiles, EncryptedFileHeaderUnscramblesToTheKnownText) {
  const std::string golden = ReadGolden("golden_notes.txt.vxo");
  ASSERT_EQ(golden.size(), kNotesHeader.size() + 32);  // the header and one block
  ASSERT_EQ(kNotesHeader.size(), 238u);
  EXPECT_EQ(ParseHeaderLength(Bytes(golden).first(25)), 238);
  EXPECT_EQ(Unscrambled(golden.substr(0, 238)), kNotesHeader);
  // What the decrypt request takes from it.
  EXPECT_EQ(HeaderValue(golden, 238, kPadLengthField), "27");
  EXPECT_EQ(HeaderValue(golden, 238, kNicknameField), "alpha.key");
  EXPECT_EQ(HeaderValue(golden, 238, kLengthField), "5");
}

TEST(GoldenFiles, BuiltEncryptedFileHeaderIsTheGoldenOne) {
  HeaderFields fields = test::SampleHeaderFields();
  fields.version = kVersionText;
  fields.type = kVexoType;
  const std::string golden = ReadGolden("golden_notes.txt.vxo");
  ASSERT_GE(golden.size(), 238u);
  EXPECT_EQ(BuildFileHeader(fields, 5000), golden.substr(0, 238));
}

struct IoCase {
  const char* name;
  JobIo (*make)();
};

void PrintTo(const IoCase& io, std::ostream* os) { *os << io.name; }

class GoldenFileJob : public ::testing::TestWithParam<IoCase> {};

TEST_P(GoldenFileJob, DecryptsTheGoldenFileToThePlainText) {
  const std::string golden = ReadGolden("golden_notes.txt.vxo");
  ASSERT_FALSE(golden.empty());
  TempFolder folder;
  JobInput in;
  in.original_path = folder.WriteFile("notes.txt.vxo", golden);
  in.resulting_path = folder.Path("notes.txt");
  in.key_text = JobKeyText(kGoldenKey);
  // Read from the head as the decrypt request reads them.
  in.header_length = ParseHeaderLength(Bytes(golden).first(25));
  in.pad_length = ParseHeaderNumber(HeaderValue(golden, in.header_length, kPadLengthField));
  in.original_length = ParseHeaderNumber(HeaderValue(golden, in.header_length, kLengthField));
  ASSERT_EQ(in.header_length, 238);
  ASSERT_EQ(in.pad_length, 27);
  ASSERT_EQ(in.original_length, 5);

  QuietListener listener;
  const JobOutcome outcome = RunDecryptJob(in, listener, nullptr, GetParam().make());
  EXPECT_EQ(outcome.result(), JobResult::kOk);
  EXPECT_EQ(TempFolder::ReadFile(in.resulting_path), kPlain);
}

TEST_P(GoldenFileJob, EncryptsThePlainTextToTheGoldenFile) {
  const std::string golden = ReadGolden("golden_notes.txt.vxo");
  ASSERT_FALSE(golden.empty());
  TempFolder folder;
  JobInput in;
  in.original_path = folder.WriteFile("notes.txt", kPlain);
  in.resulting_path = folder.Path("notes.txt.vxo");
  in.key_text = JobKeyText(kGoldenKey);
  in.nickname = "alpha.key";
  in.original_name = "notes.txt";
  in.original_length = static_cast<std::int32_t>(kPlain.size());

  QuietListener listener;
  const JobOutcome outcome = RunEncryptJob(in, listener, GoldenMoment(), nullptr, GetParam().make());
  EXPECT_EQ(outcome.result(), JobResult::kOk);
  EXPECT_EQ(TempFolder::ReadFile(in.resulting_path), golden);
}

INSTANTIATE_TEST_SUITE_P(Io, GoldenFileJob,
                         ::testing::Values(IoCase{"Reference", &ReferenceJobIo}, IoCase{"Bulk", &BulkJobIo}),
                         [](const ::testing::TestParamInfo<IoCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ key file

std::string MasterKeyText() {
  FixedText<kMasterKeyLength> master;
  PermuteKeyText(master, kDefaultMasterKey);
  return master.str();
}

TEST(GoldenFiles, KeyFileHeaderUnscramblesToTheKnownText) {
  const std::string golden = ReadGolden("golden_home.key");
  ASSERT_EQ(golden.size(), kHomeKeyHeader.size() + 32);  // the header and one enciphered block
  ASSERT_EQ(kHomeKeyHeader.size(), 256u);
  EXPECT_EQ(ParseHeaderLength(Bytes(golden).first(25)), 256);
  EXPECT_EQ(Unscrambled(golden.substr(0, 256)), kHomeKeyHeader);

  HeaderFields fields;
  fields.crc = "777";
  fields.version = kVersionText;
  fields.type = kVexoType;
  fields.pad_length = 24;
  fields.nickname = "";
  fields.name = kHomeKeyPath;
  fields.length = 32;
  fields.user = "user_key";
  fields.date = "2005-07-25";
  fields.time = "18:47:52";
  EXPECT_EQ(BuildFileHeader(fields, kKeyHeaderCapacity), golden.substr(0, 256));
}

TEST(GoldenFiles, KeyFileLoadsThroughTheKeyStore) {
  EXPECT_EQ(MasterKeyText(), kPermutedMasterKey);
  std::string key = "untouched";
  ASSERT_EQ(LoadKey(GoldenFolder(), "golden_home.key", MasterKeyText(), key), KeyLoadResult::kLoaded);
  EXPECT_EQ(key, kGoldenKey);
}

TEST(GoldenFiles, SavedKeyFileIsTheGoldenOneAtItsOwnPath) {
  const std::string golden = ReadGolden("golden_home.key");
  ASSERT_EQ(golden.size(), 256u + 32u);
  TempFolder folder;
  const std::string keys_folder = folder.folder();
  const std::string master = MasterKeyText();
  KeySaveRequest request;
  request.folder = keys_folder;
  request.file_name = "home.key";
  request.key_text = kGoldenKey;
  request.master_key_text = master;
  request.previous_nickname = "";
  ASSERT_EQ(SaveKey(request, GoldenMoment()), KeySaveResult::kSaved);

  const std::string saved = TempFolder::ReadFile(folder.Path("home.key"));
  ASSERT_GE(saved.size(), 25u);
  const std::int32_t header_length = ParseHeaderLength(Bytes(saved).first(25));
  ASSERT_GT(header_length, 0);
  ASSERT_LE(static_cast<std::size_t>(header_length), saved.size());
  EXPECT_EQ(saved.substr(static_cast<std::size_t>(header_length)), golden.substr(256));

  // The golden header, with the path the file was saved at in place of the
  // golden one, and the header length that path gives.
  std::string expected(kHomeKeyHeader);
  const std::string path = folder.Path("home.key");
  expected.replace(expected.find(kHomeKeyPath), kHomeKeyPath.size(), path);
  char digits[11];
  std::snprintf(digits, sizeof digits, "%010zu", expected.size());
  expected.replace(14, 10, digits);
  EXPECT_EQ(Unscrambled(saved.substr(0, static_cast<std::size_t>(header_length))), expected);
}

}  // namespace
}  // namespace vexo
