/*
 * Judges key edit text against the key rules and gives the Key Bits figure; both look no further
 * than kKeyEditLimit, counted in bytes for the judgement and in UTF-8 characters for the figure.
 */
#include "keys/KeyText.h"

#include <algorithm>
#include <string>

namespace vexo {

bool IsKeyCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

KeyCheckCode JudgeKeyText(std::string_view key_edit) {
  const std::string_view text = key_edit.substr(0, kKeyEditLimit);
  if (text.empty()) return KeyCheckCode::kEmpty;
  if (!std::all_of(text.begin(), text.end(), IsKeyCharacter)) return KeyCheckCode::kInvalidCharacter;
  if (text.size() > kMaxKeyLength) return KeyCheckCode::kTooLong;
  return KeyCheckCode::kAccepted;
}

std::string KeyBitsText(std::string_view key_edit) {
  // The edit holds UTF-8: count characters, not bytes, as the user sees them.
  std::size_t characters = 0;
  for (char c : key_edit) {
    // Bytes of the form 10xxxxxx continue a character, so only lead bytes count: "aé" is three
    // bytes, two characters, giving "16".
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      if (characters == kKeyEditLimit) break;
      ++characters;
    }
  }
  return std::to_string(8 * characters);
}

}  // namespace vexo
