// The saved keys and the key in force as values, apart from any window: the
// checks, loads, saves and deletes with every box they show. The Key
// dialog's handlers (app/KeyHandlers) run on the program's state through
// these; the vexo command uses them with a KeyRing of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/TextHelpers.h"
#include "base/UserPrompt.h"
#include "keys/KeyStore.h"
#include "keys/KeyText.h"

namespace vexo {

// Where keys are saved and the key in force. Every text is wiped when the
// ring goes.
struct KeyRing {
  KeyRing() = default;
  KeyRing(const KeyRing&) = delete;
  KeyRing& operator=(const KeyRing&) = delete;
  ~KeyRing();

  std::string keys_folder;      // ends with '/'; empty: no keys folder is in use
  std::string master_key_text;  // enciphers every key file
  std::string key_text;         // the key in force; empty: none
  std::string nickname;         // the key file the key in force came from
};

// Judges a typed key (JudgeKeyText) and shows the refusal's box; the key
// too long says more in encrypt mode.
[[nodiscard]] KeyCheckCode CheckTypedKey(std::string_view key, bool encrypting, UserPrompt& prompt);

// Loads the key file `file_name` of `folder` into key_text, and file_name
// into nickname; a load that fails changes neither.
KeyLoadResult LoadKeyInto(std::string_view folder, std::string_view master_key_text, std::string_view file_name,
                          std::string& key_text, std::string& nickname);

// True when key_text is the key saved under `nickname` in `folder`: its
// key file loads (with every check of ownership) and holds exactly it.
bool IsKeySavedUnder(std::string_view folder, std::string_view master_key_text, std::string_view nickname,
                     std::string_view key_text);

// The save of a key under a nickname: the nickname's checks, the question
// about an existing key file, and the save itself. `nickname_refused` is
// called when the nickname is refused (the dialog puts the focus back on
// its field). `saved` is empty when the save was refused before the store
// was asked (its box was shown).
struct NicknameSave {
  std::optional<KeySaveResult> saved;
  std::string name;  // the key file's name
  std::string path;  // and its path
};
struct KeyToSave {
  std::string_view folder;
  std::string_view master_key_text;
  std::string_view key_text;
  std::string_view previous_nickname;  // goes into the key file's header
};
NicknameSave SaveKeyUnder(const KeyToSave& key, UserPrompt& prompt, std::string_view nickname, const Clock& clock,
                          const std::function<void()>& nickname_refused);
// The box after a save the store was asked for: the failure's caption with
// the path, or success.
void TellKeySave(UserPrompt& prompt, const NicknameSave& step);

// Deletes the key file `name` of `folder` after asking; `deleted` runs
// between the deletion and the box that tells it.
enum class KeyDeleteAnswer { kKept, kFailed, kDeleted };
KeyDeleteAnswer DeleteKeyAsking(std::string_view folder, std::string_view name, UserPrompt& prompt,
                                const std::function<void()>& deleted = {});

// The box of a load from the nickname list that failed. True when the key
// was loaded.
bool TellKeyLoad(UserPrompt& prompt, KeyLoadResult loaded);

// The box for a nickname list without a usable selection.
void TellNoSelection(UserPrompt& prompt);

}  // namespace vexo
