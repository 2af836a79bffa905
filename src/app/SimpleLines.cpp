#include "app/SimpleLines.h"

#include "app/FileSide.h"
#include "app/WindowLines.h"
#include "base/TextHelpers.h"
#include "keys/KeyStore.h"
#include "keys/KeyText.h"

namespace vexo {

namespace {

// Letters and digits: 62 kinds, about 6 bits a character.
constexpr int kBitsPerCharacter = 6;

bool StartsCharacter(unsigned char c) { return (c & 0xC0) != 0x80; }

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += StartsCharacter(c) ? 1 : 0;
  return count;
}

std::string StrengthLine(std::size_t characters) {
  const char* word = characters < 8 ? "Weak" : characters < 12 ? "Fair" : characters < 16 ? "Good" : "Strong";
  return "Strength: About " + std::to_string(characters * kBitsPerCharacter) + " Bits, " + word;
}

}  // namespace

TypedKeyJudgement JudgeTypedKey(std::string_view key) {
  TypedKeyJudgement judged;
  if (key.empty()) return judged;
  int index = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    if (!StartsCharacter(c)) continue;
    if (!IsKeyCharacter(key[i])) {
      std::size_t end = i + 1;
      while (end < key.size() && !StartsCharacter(static_cast<unsigned char>(key[end]))) ++end;
      const std::string shown = key[i] == ' ' ? std::string("A Space") : "\"" + std::string(key.substr(i, end - i)) + "\"";
      judged.refused = true;
      judged.bad_at = index;
      judged.problem = shown + " (Character " + std::to_string(index + 1) +
                       ") Is Not Allowed: A Key Holds Only Letters A-Z, a-z And Digits 0-9.";
      return judged;
    }
    ++index;
  }
  const std::size_t characters = CharacterCount(key);
  if (characters > kMaxKeyLength) {
    judged.refused = true;
    judged.problem = "A Key Holds At Most 64 Characters (512 Bits): This One Has " + std::to_string(characters) + ".";
    return judged;
  }
  judged.strength = StrengthLine(characters);
  return judged;
}

std::string MissingLine(const SimpleInputs& in) {
  if (!in.files_chosen) return "Choose A File";
  if (in.key.empty()) return "Type A Key";
  TypedKeyJudgement judged = JudgeTypedKey(in.key);
  if (judged.refused) return std::move(judged.problem);
  if (in.needs_again) {
    if (in.key_again.empty()) return "Type The Key Again";
    if (in.key_again != in.key) return "The Two Keys Differ";
  }
  if (!in.save_as.empty()) {
    if (in.keys_folder.empty()) return "Keys Cannot Be Saved: The Keys Folder Is Not In Use";
    if (in.save_as.size() > kMaxNicknameLength) return "A NickName May Be At Most 195 Characters Long";
    if (KeyFileExists(in.keys_folder, KeyFileNameOf(in.save_as)))
      return "A Key Is Already Saved As '" + std::string(in.save_as) + "': Choose Another NickName";
  }
  return {};
}

std::string PrimaryText(JobCode job, std::string_view first_name, std::size_t files) {
  std::string text = job == kDecryptJob ? "Decrypt" : "Encrypt";
  if (files == 1) text.append(" ").append(first_name);
  if (files > 1) text += " " + std::to_string(files) + " Files";
  return text;
}

std::string FilesLine(std::size_t files, std::int64_t bytes) {
  return std::to_string(files) + (files == 1 ? " File, " : " Files, ") + ReadableSize(bytes);
}

std::string SavedKeyLoadedLine(std::string_view key_file) {
  std::string_view nickname = key_file;
  if (EndsWithIgnoreCase(nickname, ".key")) nickname.remove_suffix(4);
  return "Key '" + std::string(nickname) + "' Loaded From Your Saved Keys";
}

std::string KeepBothPath(JobCode job, const std::string& original, const std::function<bool(const std::string&)>& taken) {
  const std::string resulting = ResultingPathFor(job, original);
  if (!taken(resulting)) return resulting;
  // The plain file's path: the ORIGINAL when encrypting, RESULTING when decrypting.
  const std::string plain = job == kEncryptJob ? original : resulting;
  const std::string tail = job == kEncryptJob ? resulting.substr(original.size()) : std::string();
  const std::size_t name_at = plain.rfind('/') == std::string::npos ? 0 : plain.rfind('/') + 1;
  std::size_t dot = plain.rfind('.');
  // A name's leading dot (".profile") starts no extension.
  if (dot == std::string::npos || dot <= name_at) dot = plain.size();
  for (int n = 2; n < 10000; ++n) {
    std::string candidate = plain.substr(0, dot) + " (" + std::to_string(n) + ")" + plain.substr(dot) + tail;
    if (!taken(candidate)) return candidate;
  }
  return resulting;
}

}  // namespace vexo
