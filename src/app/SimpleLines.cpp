#include "app/SimpleLines.h"

#include "app/FileSide.h"
#include "app/WindowLines.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"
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
  // One whole line for each judgement, so that the word can agree with the rest.
  const std::string_view line = characters < 8
                                    // TRANSLATORS: %s is the key's strength in bits.
                                    ? _("Strength: About %s Bits, Weak")
                                : characters < 12
                                    // TRANSLATORS: %s is the key's strength in bits.
                                    ? _("Strength: About %s Bits, Fair")
                                : characters < 16
                                    // TRANSLATORS: %s is the key's strength in bits.
                                    ? _("Strength: About %s Bits, Good")
                                    // TRANSLATORS: %s is the key's strength in bits.
                                    : _("Strength: About %s Bits, Strong");
  return Fill(line, {std::to_string(characters * kBitsPerCharacter)});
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
      const std::string position = std::to_string(index + 1);
      judged.refused = true;
      judged.bad_at = index;
      if (key[i] == ' ') {
        judged.problem =
            // TRANSLATORS: %s is the position of the space in the typed key, counted from 1.
            Fill(_("A Space (Character %s) Is Not Allowed: A Key Holds Only Letters A-Z, a-z And Digits 0-9."),
                 {position});
      } else {
        judged.problem = Fill(
            // TRANSLATORS: %1$s is the refused character as typed, %2$s its position in the key, counted from 1.
            _("\"%1$s\" (Character %2$s) Is Not Allowed: A Key Holds Only Letters A-Z, a-z And Digits 0-9."),
            {key.substr(i, end - i), position});
      }
      return judged;
    }
    ++index;
  }
  const std::size_t characters = CharacterCount(key);
  if (characters > kMaxKeyLength) {
    judged.refused = true;
    judged.problem =
        // TRANSLATORS: %s is the number of characters of the typed key.
        Fill(_("A Key Holds At Most 64 Characters (512 Bits): This One Has %s."), {std::to_string(characters)});
    return judged;
  }
  judged.strength = StrengthLine(characters);
  return judged;
}

std::string MissingLine(const SimpleInputs& in) {
  if (!in.files_chosen) return std::string(_("Choose A File"));
  if (in.key.empty()) return std::string(_("Type A Key"));
  TypedKeyJudgement judged = JudgeTypedKey(in.key);
  if (judged.refused) return std::move(judged.problem);
  if (in.needs_again) {
    if (in.key_again.empty()) return std::string(_("Type The Key Again"));
    if (in.key_again != in.key) return std::string(_("The Two Keys Differ"));
  }
  if (!in.save_as.empty()) {
    if (in.keys_folder.empty()) return std::string(_("Keys Cannot Be Saved: The Keys Folder Is Not In Use"));
    if (in.save_as.size() > kMaxNicknameLength) return std::string(_("A NickName May Be At Most 195 Characters Long"));
    if (KeyFileExists(in.keys_folder, KeyFileNameOf(in.save_as))) {
      // TRANSLATORS: %s is the nickname the user typed to save the key under.
      return Fill(_("A Key Is Already Saved As '%s': Choose Another NickName"), {in.save_as});
    }
  }
  return {};
}

std::string PrimaryText(JobCode job, std::string_view first_name, std::size_t files) {
  const bool decrypt = job == kDecryptJob;
  if (files == 1) {
    const std::string_view pattern = decrypt
                                         // TRANSLATORS: a button; %s is the name of the one file chosen.
                                         ? _("Decrypt %s")
                                         // TRANSLATORS: a button; %s is the name of the one file chosen.
                                         : _("Encrypt %s");
    return Fill(pattern, {first_name});
  }
  if (files > 1) {
    const std::string_view pattern = decrypt
                                         // TRANSLATORS: a button; %s is the number of files chosen.
                                         ? NTr("Decrypt %s File", "Decrypt %s Files", files)
                                         // TRANSLATORS: a button; %s is the number of files chosen.
                                         : NTr("Encrypt %s File", "Encrypt %s Files", files);
    return Fill(pattern, {std::to_string(files)});
  }
  // A button before any file is chosen.
  return std::string(decrypt ? _("Decrypt") : _("Encrypt"));
}

std::string FilesLine(std::size_t files, std::int64_t bytes) {
  // TRANSLATORS: %1$s is the number of files, %2$s their size ("2.3 MB").
  return Fill(NTr("%1$s File, %2$s", "%1$s Files, %2$s", files), {std::to_string(files), ReadableSize(bytes)});
}

std::string SavedKeyLoadedLine(std::string_view key_file) {
  std::string_view nickname = key_file;
  if (EndsWithIgnoreCase(nickname, ".key")) nickname.remove_suffix(4);
  // TRANSLATORS: %s is the nickname of the key.
  return Fill(_("Key '%s' Loaded From Your Saved Keys"), {nickname});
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
