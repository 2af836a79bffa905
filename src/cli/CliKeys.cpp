#include "cli/CliKeys.h"

#include <ostream>

#include "app/KeyHandlers.h"
#include "base/FileHelpers.h"
#include "base/Secrets.h"
#include "cli/CliCommand.h"
#include "keys/KeyText.h"

namespace vexo {

namespace {

bool AskSecret(Console& console, std::string_view question, std::string& answer) {
  console.err() << question;
  console.err().flush();
  return console.ReadSecretLine(answer);
}

}  // namespace

int ReadTypedKey(Console& console, bool from_stdin, bool confirm, std::string_view question, std::string& key) {
  key.clear();
  if (from_stdin) {
    if (console.InIsTerminal()) {
      AskSecret(console, question, key);
    } else {
      console.ReadSecretLine(key);
    }
    return kExitOk;
  }
  if (!console.InIsTerminal()) return kExitOk;
  AskSecret(console, question, key);
  if (!confirm) return kExitOk;
  std::string again;
  AskSecret(console, "Type the key again: ", again);
  const bool differ = again != key;
  WipeBytes(again.data(), again.size());
  if (differ) {
    WipeBytes(key.data(), key.size());
    key.clear();
    console.err() << "vexo: the two keys typed differ\n";
    return kExitKey;
  }
  return kExitOk;
}

int TakeTypedKey(ProgramState& state, Console& console, UserPrompt& prompt, bool from_stdin, bool confirm,
                 std::string_view question) {
  std::string key;
  const int read = ReadTypedKey(console, from_stdin, confirm, question, key);
  if (read != kExitOk) return read;
  const int check = CheckKeyText(key, state, prompt);
  WipeBytes(key.data(), key.size());
  return check == kKeyInvalidCharacter || check == kKeyTooLong ? kExitKey : kExitOk;
}

KeyLoadResult LoadKeyIntoForce(ProgramState& state, std::string_view file_name) {
  std::string key;
  const KeyLoadResult loaded = LoadKey(state.keys_folder.view(), file_name, state.master_key_text.view(), key);
  if (loaded == KeyLoadResult::kLoaded) {
    WipeText(state.key_text);
    state.key_text.Assign(key);
    state.nickname.Assign(file_name);
  }
  WipeBytes(key.data(), key.size());
  return loaded;
}

int LoadSavedKey(ProgramState& state, UserPrompt& prompt, std::string_view nickname) {
  // An empty nickname selects nothing, as no selection in the dialog's list.
  if (nickname.empty()) {
    prompt.MessageBox(kNoSelectionText, kKeyListErrorCaption, BoxStyle::kOk);
    return kExitKey;
  }
  const KeyLoadResult loaded = LoadKeyIntoForce(state, std::string(nickname) + ".key");
  if (const KeyLoadFailureWords* failure = KeyLoadFailure(loaded)) {
    prompt.MessageBox(failure->text, failure->caption, BoxStyle::kOk);
    return kExitKey;
  }
  return kExitOk;
}

}  // namespace vexo
