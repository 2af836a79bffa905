// The key text rules (keys/KeyText) and the Key dialog's check over them
// (CheckKeyText): the code, the key in force, the message and the bits.
#include "keys/KeyText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/KeyHandlers.h"
#include "support/ScriptedPrompt.h"

namespace vexo {
namespace {

using test::ScriptedPrompt;

// Each case starts with this key in force. Every refused edit must leave it in place.
constexpr std::string_view kPrior = "Prior1";

struct KeyCase {
  const char* name;
  std::string edit;
  KeyCheckCode code;
  std::string key_after;  // key_text afterwards; it was kPrior before
  std::string caption;    // the one box shown, or none
  std::string bits;
};

// Repeats unit and cuts the result to length: Repeat("aB3", 32) builds 33 characters and trims
// them to 32, ending in "aB".
std::string Repeat(std::string_view unit, std::size_t length) {
  std::string s;
  while (s.size() < length) s += unit;
  s.resize(length);
  return s;
}

const std::string k32 = Repeat("aB3", 32);
const std::string k64 = Repeat("Zy9x", 64);
const std::string k200 = Repeat("q", 200);

// The bits are 8 per character, judged up to 199 characters: 65 gives 520, 200 gives 1592 (199 ×
// 8). The two bytes of the accented letter count as one, so "caf\xC3\xA9" gives 32.
const KeyCase kKeyCases[] = {
    {"Empty", "", KeyCheckCode::kEmpty, "", "", "0"},
    {"OneCharacter", "a", KeyCheckCode::kAccepted, "a", "", "8"},
    {"ThirtyTwo", k32, KeyCheckCode::kAccepted, k32, "", "256"},
    {"SixtyFour", k64, KeyCheckCode::kAccepted, k64, "", "512"},
    {"SixtyFive", k64 + "Q", KeyCheckCode::kTooLong, std::string(kPrior), std::string(kKeyTooLongCaption), "520"},
    // The character test comes first: a space wins over the length.
    {"SeventyWithSpace", Repeat("abcdefghi", 40) + " " + Repeat("j", 29), KeyCheckCode::kInvalidCharacter,
     std::string(kPrior), std::string(kInvalidKeyCharCaption), "560"},
    {"TrailingSpace", "abc ", KeyCheckCode::kInvalidCharacter, std::string(kPrior), std::string(kInvalidKeyCharCaption),
     "32"},
    {"Hyphen", "ab-cd", KeyCheckCode::kInvalidCharacter, std::string(kPrior), std::string(kInvalidKeyCharCaption),
     "40"},
    {"Underscore", "ab_cd", KeyCheckCode::kInvalidCharacter, std::string(kPrior), std::string(kInvalidKeyCharCaption),
     "40"},
    {"AccentedLetter", "caf\xC3\xA9", KeyCheckCode::kInvalidCharacter, std::string(kPrior),
     std::string(kInvalidKeyCharCaption), "32"},
    {"HighByte", "ab\xE9", KeyCheckCode::kInvalidCharacter, std::string(kPrior), std::string(kInvalidKeyCharCaption),
     "24"},
    {"ControlCharacter", "ab\tc", KeyCheckCode::kInvalidCharacter, std::string(kPrior),
     std::string(kInvalidKeyCharCaption), "32"},
    // Only the first 199 characters are judged: always too long, and a bad
    // character after them is never seen.
    {"TwoHundred", k200, KeyCheckCode::kTooLong, std::string(kPrior), std::string(kKeyTooLongCaption), "1592"},
    {"BadCharacterAfter199", k200.substr(0, 199) + " ", KeyCheckCode::kTooLong, std::string(kPrior),
     std::string(kKeyTooLongCaption), "1592"},
    {"LowerCase", "abc", KeyCheckCode::kAccepted, "abc", "", "24"},
    {"UpperCase", "ABC", KeyCheckCode::kAccepted, "ABC", "", "24"},
};

class KeyTextTable : public ::testing::TestWithParam<KeyCase> {};

// CheckKeyText must give the same code as JudgeKeyText and record it in the state. It replaces the
// key only on kAccepted, and shows exactly one exclamation box for each refusal except the empty
// key, which shows none.
TEST_P(KeyTextTable, CodeKeyMessageAndBits) {
  const KeyCase& c = GetParam();
  auto state = std::make_unique<ProgramState>();
  state->key_text.Assign(kPrior);
  // An out-of-range value shows that CheckKeyText writes the code itself rather than leaving one
  // behind.
  state->key_check_result = static_cast<KeyCheckCode>(-7);  // none of the codes
  ScriptedPrompt prompt;
  // A box is scripted only for the cases that expect one.
  if (!c.caption.empty()) prompt.ExpectCaption(c.caption);

  EXPECT_EQ(JudgeKeyText(c.edit), c.code);
  EXPECT_EQ(CheckKeyText(c.edit, *state, prompt), c.code);
  EXPECT_EQ(state->key_check_result, c.code);
  // Refused edits keep kPrior. An empty edit clears the key.
  EXPECT_EQ(state->key_text.view(), c.key_after);
  if (c.caption.empty()) {
    EXPECT_TRUE(prompt.shown().empty());
  } else {
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, c.caption);
    EXPECT_EQ(prompt.shown()[0].style, BoxStyle::kOkExclamation);
  }
  EXPECT_EQ(KeyBitsText(c.edit), c.bits);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTextTable, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys differing only in letter case are kept apart; the second check replaces the first key.
TEST(KeyText, LetterCaseMakesDifferentKeys) {
  auto state = std::make_unique<ProgramState>();
  ScriptedPrompt prompt;
  ASSERT_EQ(CheckKeyText("abc", *state, prompt), KeyCheckCode::kAccepted);
  const std::string lower = state->key_text.str();
  ASSERT_EQ(CheckKeyText("ABC", *state, prompt), KeyCheckCode::kAccepted);
  EXPECT_NE(lower, state->key_text.str());
  EXPECT_EQ(state->key_text, "ABC");
}

TEST(KeyText, InvalidCharacterMessageIsExact) {
  auto state = std::make_unique<ProgramState>();
  ScriptedPrompt prompt;
  prompt.Expect();
  EXPECT_EQ(CheckKeyText("ab c", *state, prompt), KeyCheckCode::kInvalidCharacter);
  ASSERT_EQ(prompt.shown().size(), 1u);
  // The double spaces in the expected text are part of the exact message.
  EXPECT_EQ(prompt.shown()[0].text,
            "Valid Characters For The Key Are: UpperCase Letters,  Lower Case Letters,  and Numbers");
  EXPECT_EQ(prompt.shown()[0].caption,
            "You Entered An Invalid Character(s) For Your Key. Ensure No Blanks At End.");
}

TEST(KeyText, TooLongExplainsTheLimitOnlyWhenEncrypting) {
  const std::string long_key(65, 'k');
  auto state = std::make_unique<ProgramState>();
  ScriptedPrompt prompt;
  // Two boxes are scripted, one for each check below.
  prompt.Expect().Expect();

  // With mode 1 the box explains the 512-bit, 64-character limit. With mode 0 it gives only the
  // first sentence, and both boxes share the caption.
  state->mode = 1;
  EXPECT_EQ(CheckKeyText(long_key, *state, prompt), KeyCheckCode::kTooLong);
  state->mode = 0;
  EXPECT_EQ(CheckKeyText(long_key, *state, prompt), KeyCheckCode::kTooLong);

  ASSERT_EQ(prompt.shown().size(), 2u);
  EXPECT_EQ(prompt.shown()[0].text,
            "The Key You Entered Is Too Long.\r\n\r\nA Key May Be At Most 512 Bits Long.\r\n"
            "512 Bits Is 64 Characters, So Enter At Most 64 Characters.");
  EXPECT_EQ(prompt.shown()[1].text, "The Key You Entered Is Too Long.");
  for (const auto& box : prompt.shown()) EXPECT_EQ(box.caption, "Key Too Long");
}

}  // namespace
}  // namespace vexo
