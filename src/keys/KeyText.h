// What a key text may be: 1 to 64 letters and digits, case-sensitive, eight
// bits a character. Only rules here: the Key dialog's check that puts a typed
// key in force and says why it refuses one is CheckKeyText (app/KeyHandlers).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/Translate.h"

namespace vexo {

// What a key edit amounts to; kept in ProgramState::key_check_result.
enum class KeyCheckCode : int {
  kEmpty = 0,             // empty edit: no key in force now
  kAccepted = 1,          // the edit's text is the key
  kInvalidCharacter = 2,  // refused: a character other than a letter or digit
  kTooLong = 3,           // refused: more than 64 characters
};

// The longest key, and how much of the key edit is ever looked at.
inline constexpr std::size_t kMaxKeyLength = 64;
inline constexpr std::size_t kKeyEditLimit = 199;

// The words of the two refusals, in English: translated where they are shown.
inline constexpr std::string_view kInvalidKeyCharText =
    N_("Valid Characters For The Key Are: UpperCase Letters,  Lower Case Letters,  and Numbers");
inline constexpr std::string_view kInvalidKeyCharCaption =
    N_("You Entered An Invalid Character(s) For Your Key. Ensure No Blanks At End.");
inline constexpr std::string_view kKeyTooLongCaption = N_("Key Too Long");
inline constexpr std::string_view kKeyTooLongText = N_("The Key You Entered Is Too Long.");
// Added in encrypt mode, where the user is choosing a new key.
inline constexpr std::string_view kKeyTooLongEncryptText =
    // TRANSLATORS: Follows "The Key You Entered Is Too Long." in the same
    // box; keep the line breaks (\r\n) where they are, the two at the start
    // included.
    N_("\r\n\r\nA Key May Be At Most 512 Bits Long.\r\n512 Bits Is 64 Characters, So Enter At Most 64 Characters.");

// 0-9, A-Z, a-z.
bool IsKeyCharacter(char c);

// Judges the key edit's text: only its first 199 bytes are looked at, and a
// character that is not a letter or digit is refused before the length is.
// KeyCheckCode::kAccepted means the whole edit is the key (it is then at most 64 long).
[[nodiscard]] KeyCheckCode JudgeKeyText(std::string_view key_edit);

// The Key Bits figure: 8 times the number of characters of the edit's text
// (UTF-8 characters, at most 199 counted), whatever the check would say.
std::string KeyBitsText(std::string_view key_edit);

}  // namespace vexo
