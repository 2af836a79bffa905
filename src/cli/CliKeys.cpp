#include "cli/CliKeys.h"

#include <ostream>

#include "cli/CliCommand.h"
#include "cli/CliKeyView.h"
#include "keys/KeyStore.h"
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
      console.ReadLine(key);
    }
    return kExitOk;
  }
  if (!console.InIsTerminal()) return kExitOk;
  AskSecret(console, question, key);
  if (!confirm) return kExitOk;
  std::string again;
  AskSecret(console, "Type the key again: ", again);
  if (again != key) {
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
  return check == kKeyInvalidCharacter || check == kKeyTooLong ? kExitKey : kExitOk;
}

int LoadSavedKey(ProgramState& state, UserPrompt& prompt, std::string_view nickname) {
  CliKeyView view{std::string(nickname)};
  state.auto_key_load = 0;
  return LoadKeyFile(state, prompt, view) == kKeyStoreOk ? kExitOk : kExitKey;
}

}  // namespace vexo
