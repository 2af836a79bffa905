/*
 * Checks how the 32-character master key text is chosen and reordered. PermuteKeyText rearranges a
 * key by a fixed table. CheckMasterKeySetting and LoadMasterKeyConstant choose between the default
 * key and the environment setting. StartUpCore must apply both, so that ProgramState ends up
 * holding the permuted key. The table-driven cases pin which setting values are refused and show
 * that a refusal keeps the default in force. Start-up tests change the real process environment,
 * so their fixture saves and restores the variable around each test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "KeyTestSupport.h"
#include "app/KeyHandlers.h"
#include "app/StartUp.h"
#include "keys/KeyStore.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

using test::kPermutedDefault;

TEST(PermuteKeyText, PermutesTheDefaultMasterKey) {
  FixedText<1000> out;
  // A return of 0 means success; the buffer has far more room than the 32 characters the result
  // needs.
  ASSERT_EQ(PermuteKeyText(out, kDefaultMasterKey), 0);
  EXPECT_EQ(out.view(), kPermutedDefault);
}

TEST(PermuteKeyText, TableIsAPermutation) {
  // 32 distinct characters: each must come out exactly once, at the place
  // the table gives (out[0] = in[31], out[2] = in[0], out[31] = in[25]).
  const std::string in = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  FixedText<1000> out;
  ASSERT_EQ(PermuteKeyText(out, in), 0);
  EXPECT_EQ(out.view(), "VO04QAJUE56GM1SF3BNRKI2T8D7LCH9P");
  // Sorting the output gives back the input only if no character was lost or doubled, which for 32
  // distinct characters proves the table maps one to one.
  std::string sorted = out.str();
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, in);
}

TEST(PermuteKeyText, WorksInPlaceAndRefusesShortInput) {
  FixedText<1000> text(kDefaultMasterKey);
  // The input is a view of the output buffer itself, so this checks the permutation does not
  // overwrite characters it still has to read.
  ASSERT_EQ(PermuteKeyText(text, text.view()), 0);
  EXPECT_EQ(text.view(), kPermutedDefault);

  FixedText<1000> out("untouched");
  // 31 characters is one short of the 32 the table indexes: the call returns -1 and must leave the
  // output as it was.
  EXPECT_EQ(PermuteKeyText(out, kDefaultMasterKey.substr(0, 31)), -1);
  EXPECT_EQ(out, "untouched");
  FixedText<31> small;
  // A capacity of 31 cannot hold the 32-character result, so even a valid key is refused with -1.
  EXPECT_EQ(PermuteKeyText(small, kDefaultMasterKey), -1);
}

// One setting value and the outcome that both the check and the load must report for it.
struct SettingCase {
  const char* name;
  std::optional<std::string> value;
  MasterKeySource source;
  std::string in_force;  // master_key_text before the permutation
};

// Only exactly 32 letters or digits, in either case, are taken; the unset case and every refused
// case (empty, 31 or 33 characters, a hyphen, a space, two non-ASCII bytes) keep the default key
// text.
const SettingCase kSettingCases[] = {
    {"Unset", std::nullopt, MasterKeySource::kDefault, std::string(kDefaultMasterKey)},
    {"Valid", "abcdefghijklmnopqrstuvwxyz012345", MasterKeySource::kFromSetting, "abcdefghijklmnopqrstuvwxyz012345"},
    {"ValidMixedCase", "ABCDEFGHIJKLMNOPQRSTUVWXYZ6789az", MasterKeySource::kFromSetting,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ6789az"},
    {"Empty", "", MasterKeySource::kRefused, std::string(kDefaultMasterKey)},
    {"ThirtyOne", std::string(31, 'a'), MasterKeySource::kRefused, std::string(kDefaultMasterKey)},
    {"ThirtyThree", std::string(33, 'a'), MasterKeySource::kRefused, std::string(kDefaultMasterKey)},
    {"Hyphen", std::string(31, 'a') + "-", MasterKeySource::kRefused, std::string(kDefaultMasterKey)},
    {"Space", " " + std::string(31, 'a'), MasterKeySource::kRefused, std::string(kDefaultMasterKey)},
    {"AccentedBytes", std::string(30, 'a') + "\xC3\xA9", MasterKeySource::kRefused, std::string(kDefaultMasterKey)},
};

class MasterKeySetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(MasterKeySetting, ValueInForceAndOutcome) {
  const SettingCase& c = GetParam();
  auto state = std::make_unique<ProgramState>();
  // The check alone and the load into a fresh state must agree on the source, so neither can
  // accept what the other refuses.
  EXPECT_EQ(CheckMasterKeySetting(c.value), c.source);
  EXPECT_EQ(LoadMasterKeyConstant(*state, c.value), c.source);
  EXPECT_EQ(state->master_key_text.view(), c.in_force);
  // The length stays 32 in every case, since a refused value never replaces the 32-character
  // default.
  EXPECT_EQ(state->master_key_length, 32);
}

INSTANTIATE_TEST_SUITE_P(Values, MasterKeySetting, ::testing::ValuesIn(kSettingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MasterKeySettingMessage, NamesTheVariable) {
  // The refusal message must name the variable and the required length so the user can correct the
  // setting.
  EXPECT_NE(kMasterKeyRefusedText.find("VEXOSAFE_MASTER_KEY"), std::string_view::npos);
  EXPECT_NE(kMasterKeyRefusedText.find("32"), std::string_view::npos);
  EXPECT_EQ(kMasterKeyRefusedCaption, "Master Key Setting Ignored");
}

// Start-up reads the variable itself; each test sets it as it needs and
// leaves the process as it found it.
class MasterKeyStartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps any value from the surrounding environment, then removes it so each test starts with
    // the variable unset.
    if (const char* v = getenv(kMasterKeyVariable)) saved_ = v;
    unsetenv(kMasterKeyVariable);
  }
  void TearDown() override {
    // Puts the saved value back with overwrite, or removes the variable if it was unset before the
    // test.
    if (saved_)
      setenv(kMasterKeyVariable, saved_->c_str(), 1);
    else
      unsetenv(kMasterKeyVariable);
  }
  std::string StartUpMasterKey() {
    auto state = std::make_unique<ProgramState>();
    // Start-up runs on a fresh state in the temporary folder and reads the setting through
    // ReadMasterKeySetting, so it sees whatever the test last set.
    StartUpCore(*state, ProcessInputs{tmp_.path(), tmp_.folder(), {"vexosafe"}, ReadMasterKeySetting()});
    EXPECT_EQ(state->master_key_length, 32);
    return state->master_key_text.str();
  }

  test::TempFolder tmp_;
  std::optional<std::string> saved_;
};

TEST_F(MasterKeyStartUp, DefaultIsPermutedAtStartUp) {
  EXPECT_EQ(ReadMasterKeySetting(), std::nullopt);
  EXPECT_EQ(StartUpMasterKey(), kPermutedDefault);
}

TEST_F(MasterKeyStartUp, ValidSettingIsPermutedAtStartUp) {
  // The same 32 distinct characters as in TableIsAPermutation, so the expected start-up key is
  // that test's permuted output.
  setenv(kMasterKeyVariable, "0123456789ABCDEFGHIJKLMNOPQRSTUV", 1);
  EXPECT_EQ(ReadMasterKeySetting(), "0123456789ABCDEFGHIJKLMNOPQRSTUV");
  EXPECT_EQ(StartUpMasterKey(), "VO04QAJUE56GM1SF3BNRKI2T8D7LCH9P");
}

TEST_F(MasterKeyStartUp, RefusedSettingLeavesTheDefault) {
  // 'too-short' is under 32 characters and holds a hyphen; start-up ignores it and permutes the
  // default instead.
  setenv(kMasterKeyVariable, "too-short", 1);
  EXPECT_EQ(CheckMasterKeySetting(ReadMasterKeySetting()), MasterKeySource::kRefused);
  EXPECT_EQ(StartUpMasterKey(), kPermutedDefault);
}

}  // namespace
}  // namespace vexo
