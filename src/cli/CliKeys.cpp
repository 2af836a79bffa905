/*
 * Puts a key into force in the KeyRing. A typed key is read through the console, checked, copied
 * into key_text, and its temporary strings are wiped. A saved key is loaded by nickname from the
 * keys folder. TakeTypedKey builds on ReadTypedKey, and LoadSavedKey builds on LoadKeyIntoForce.
 */
#include "cli/CliKeys.h"

#include <ostream>

#include "app/KeyRing.h"
#include "base/FileHelpers.h"
#include "base/Secrets.h"
#include "base/Translate.h"
#include "cli/CliCommand.h"
#include "keys/KeyText.h"

namespace vexo {

namespace {

bool AskSecret(Console& console, std::string_view question, std::string& answer) {
  console.err() << question;
  // The flush makes the question appear before the read, with echo off, waits for input.
  console.err().flush();
  return console.ReadSecretLine(answer);
}

}  // namespace

int ReadTypedKey(Console& console, bool from_stdin, bool confirm, std::string_view question, std::string& key) {
  key.clear();
  if (from_stdin) {
    // On a terminal the question is shown first; piped input is read without one.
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
  AskSecret(console, _("Type the key again: "), again);
  // The result is kept so that the second typing can be wiped before the comparison's outcome
  // decides anything. On a mismatch the first key is wiped too, so no typed key is left.
  const bool differ = again != key;
  WipeBytes(again.data(), again.size());
  if (differ) {
    WipeBytes(key.data(), key.size());
    key.clear();
    console.err() << "vexo: " << _("the two keys typed differ") << '\n';
    return kExitKey;
  }
  return kExitOk;
}

int TakeTypedKey(KeyRing& ring, Console& console, UserPrompt& prompt, bool from_stdin, bool confirm,
                 bool encrypting, std::string_view question) {
  std::string key;
  const int read = ReadTypedKey(console, from_stdin, confirm, question, key);
  if (read != kExitOk) return read;
  const KeyCheckCode check = CheckTypedKey(key, encrypting, prompt);
  // An accepted key is in force; an empty one leaves none.
  if (check == KeyCheckCode::kAccepted || check == KeyCheckCode::kEmpty) {
    // The key in force is wiped before being overwritten. An empty accepted key leaves key_text
    // empty.
    WipeBytes(ring.key_text.data(), ring.key_text.size());
    ring.key_text.assign(key);
  }
  WipeBytes(key.data(), key.size());
  // Only an invalid character or an overlong key is a key failure. Every other check result, empty
  // included, gives kExitOk.
  return check == KeyCheckCode::kInvalidCharacter || check == KeyCheckCode::kTooLong ? kExitKey : kExitOk;
}

KeyLoadResult LoadKeyIntoForce(KeyRing& ring, std::string_view file_name) {
  return LoadKeyInto(ring.keys_folder, ring.master_key_text, file_name, ring.key_text, ring.nickname);
}

int LoadSavedKey(KeyRing& ring, UserPrompt& prompt, std::string_view nickname) {
  // An empty nickname selects nothing, as no selection in the dialog's list.
  if (nickname.empty()) {
    TellNoSelection(prompt);
    return kExitKey;
  }
  // The nickname "work" loads the file "work.key". TellKeyLoad says why a load failed, and the
  // caller then gets kExitKey.
  return TellKeyLoad(prompt, LoadKeyIntoForce(ring, std::string(nickname) + ".key")) ? kExitOk : kExitKey;
}

}  // namespace vexo
