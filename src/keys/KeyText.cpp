#include "keys/KeyText.h"

#include <string>

namespace vexo {

bool IsKeyCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int CheckKeyText(std::string_view key_edit, ProgramState& state, UserPrompt& prompt) {
  const std::string_view text = key_edit.substr(0, kKeyEditLimit);
  int code = kKeyAccepted;
  if (text.empty()) {
    state.key_text.Clear();
    code = kKeyEmpty;
  } else {
    bool valid = true;
    for (char c : text) {
      if (!IsKeyCharacter(c)) {
        valid = false;
        break;
      }
    }
    if (!valid) {
      prompt.MessageBox(kInvalidKeyCharText, kInvalidKeyCharCaption, BoxStyle::kOkExclamation);
      code = kKeyInvalidCharacter;
    } else if (text.size() > kMaxKeyLength) {
      std::string message(kKeyTooLongText);
      if (state.mode == 1) message += kKeyTooLongEncryptText;
      prompt.MessageBox(message, kKeyTooLongCaption, BoxStyle::kOkExclamation);
      code = kKeyTooLong;
    } else {
      state.key_text.Assign(text);  // at most 64 characters: always fits
    }
  }
  state.key_check_result = code;
  return code;
}

std::string KeyBitsText(std::string_view key_edit) {
  // The edit holds UTF-8: count characters, not bytes, as the user sees them.
  std::size_t characters = 0;
  for (char c : key_edit) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      if (characters == kKeyEditLimit) break;
      ++characters;
    }
  }
  return std::to_string(8 * characters);
}

}  // namespace vexo
