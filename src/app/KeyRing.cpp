/*
 * Carries out the Key dialog's checks, loads, saves and deletes as free functions over plain
 * strings, each showing its own boxes through UserPrompt. Key texts pass through local strings
 * that are wiped with WipeBytes before they go out of scope, and a KeyRing wipes its two key texts
 * when destroyed. SaveKeyUnder's NicknameSave is meant for TellKeySave, and a KeyLoadResult from
 * LoadKeyInto can go to TellKeyLoad.
 */
#include "app/KeyRing.h"

#include "app/KeyHandlers.h"
#include "base/FileHelpers.h"
#include "base/Translate.h"

namespace vexo {

namespace {

// The bytes are overwritten before clear(), since clear() only sets the size to zero and leaves
// the old characters in the string's buffer.
void Wipe(std::string& text) {
  WipeBytes(text.data(), text.size());
  text.clear();
}

}  // namespace

KeyRing::~KeyRing() {
  Wipe(key_text);
  Wipe(master_key_text);
}

KeyCheckCode CheckTypedKey(std::string_view key, bool encrypting, UserPrompt& prompt) {
  // Only the two refusals below show a box; any other code, such as kEmpty, goes back to the
  // caller without one.
  const KeyCheckCode code = JudgeKeyText(key);
  if (code == KeyCheckCode::kInvalidCharacter) {
    prompt.MessageBox(Tr(kInvalidKeyCharText), Tr(kInvalidKeyCharCaption), BoxStyle::kOkExclamation);
  } else if (code == KeyCheckCode::kTooLong) {
    std::string message(Tr(kKeyTooLongText));
    // In encrypt mode the extra sentence joins the same message, so only one box is shown.
    if (encrypting) message.append(Tr(kKeyTooLongEncryptText));
    prompt.MessageBox(message, Tr(kKeyTooLongCaption), BoxStyle::kOkExclamation);
  }
  return code;
}

KeyLoadResult LoadKeyInto(std::string_view folder, std::string_view master_key_text, std::string_view file_name,
                          std::string& key_text, std::string& nickname) {
  // The load goes into a local first, so a failed load never touches key_text; the local is wiped
  // on every path at the end.
  std::string key;
  const KeyLoadResult loaded = LoadKey(folder, file_name, master_key_text, key);
  // Any failure, a damaged or refused file too, leaves the key in force and
  // its nickname as they were: a nickname stands only for its own key.
  if (loaded == KeyLoadResult::kLoaded) {
    // The old key is wiped before assign, since assign may reuse the buffer. With a 40-character
    // old key and a 10-character new one, characters 11 to 40 would otherwise stay in memory.
    Wipe(key_text);
    key_text.assign(key);
    nickname.assign(file_name);
  }
  WipeBytes(key.data(), key.size());
  return loaded;
}

bool IsKeySavedUnder(std::string_view folder, std::string_view master_key_text, std::string_view nickname,
                     std::string_view key_text) {
  // An empty nickname or key gives false without reading any file.
  if (nickname.empty() || key_text.empty()) return false;
  std::string saved;
  // && stops at a failed load, so the comparison only runs on a key that actually loaded.
  const bool same =
      LoadKey(folder, nickname, master_key_text, saved) == KeyLoadResult::kLoaded && saved == key_text;
  WipeBytes(saved.data(), saved.size());
  return same;
}

NicknameSave SaveKeyUnder(const KeyToSave& key, UserPrompt& prompt, std::string_view nickname, const Clock& clock,
                          const std::function<void()>& nickname_refused) {
  NicknameSave step;
  // The checks run in this order: the nickname's own checks, then the question about an existing
  // file, then the empty key. nickname_refused is called only for the first two refusals.
  if (nickname.empty()) {
    prompt.MessageBox(Tr(kNoNicknameText), Tr(kNoNicknameCaption), BoxStyle::kOk);
    nickname_refused();
    return step;
  }
  if (nickname.size() > kMaxNicknameLength) {
    prompt.MessageBox(Tr(kNicknameTooLongText), Tr(kNicknameTooLongCaption), BoxStyle::kOkExclamation);
    nickname_refused();
    return step;
  }

  // name and path are filled in before any later return, so that TellKeySave and the replace
  // question can show the path.
  step.name = KeyFileNameOf(nickname);
  const std::string folder(key.folder);
  step.path = KeyFilePath(folder, step.name);

  // An existing key file is replaced only by the whole new one, at the end.
  Replace replace = Replace::kNever;
  if (KeyFileExists(folder, step.name)) {
    if (prompt.Show(PromptId::kReplaceSavedKey, KeyFileExistsQuestion(step.path), Tr(kKeyFileExistsCaption),
                    BoxStyle::kYesNo) != BoxResult::kYes)
      return step;
    replace = Replace::kAllowed;
  }

  if (key.key_text.empty()) {
    prompt.MessageBox(Tr(kNoKeyToSaveText), Tr(kNoKeyToSaveCaption), BoxStyle::kOk);
    return step;
  }

  // saved is set only here, and replace is kAllowed only after the user answered Yes.
  step.saved = SaveKey(KeySaveRequest{.folder = folder,
                                      .file_name = step.name,
                                      .key_text = key.key_text,
                                      .master_key_text = key.master_key_text,
                                      .previous_nickname = key.previous_nickname,
                                      .replace = replace},
                       clock);
  return step;
}

void TellKeySave(UserPrompt& prompt, const NicknameSave& step) {
  // An empty saved means the refusal's box was already shown, so there is nothing left to tell.
  if (!step.saved) return;
  if (*step.saved == KeySaveResult::kSaved) {
    prompt.Show(PromptId::kDone, Tr(kKeySavedText), Tr(kKeySavedCaption), BoxStyle::kOk);
    return;
  }
  const std::string_view caption = KeySaveFailureCaption(*step.saved);
  // A failure whose caption is empty shows no box at all.
  if (!caption.empty()) prompt.MessageBox(step.path, caption, BoxStyle::kOk);
}

KeyDeleteAnswer DeleteKeyAsking(std::string_view folder, std::string_view name, UserPrompt& prompt,
                                const std::function<void()>& deleted) {
  const std::string path = KeyFilePath(std::string(folder), std::string(name));
  if (prompt.Show(PromptId::kDeleteSavedKey, path, Tr(kDeleteKeyQuestionCaption), BoxStyle::kYesNo) !=
      BoxResult::kYes)
    return KeyDeleteAnswer::kKept;
  // Only a file directly in the keys folder is ever deleted.
  if (DeleteKey(folder, name) != KeyDeleteResult::kDeleted) {
    prompt.MessageBox(path, Tr(kCantDeleteKeyCaption), BoxStyle::kOk);
    return KeyDeleteAnswer::kFailed;
  }
  // An empty std::function is skipped, since calling one throws std::bad_function_call.
  if (deleted) deleted();
  prompt.Show(PromptId::kDone, path, Tr(kKeyDeletedCaption), BoxStyle::kOk);
  return KeyDeleteAnswer::kDeleted;
}

bool TellKeyLoad(UserPrompt& prompt, KeyLoadResult loaded) {
  // A null pointer means the result has no failure words, which counts as a successful load.
  const KeyLoadFailureWords* failure = KeyLoadFailure(loaded);
  if (failure != nullptr) prompt.MessageBox(Tr(failure->text), Tr(failure->caption), BoxStyle::kOk);
  return failure == nullptr;
}

void TellNoSelection(UserPrompt& prompt) {
  prompt.MessageBox(Tr(kNoSelectionText), Tr(kKeyListErrorCaption), BoxStyle::kOk);
}

}  // namespace vexo
