/*
 * Carries out the Key dialog's actions and the start-up master-key steps over the shared
 * ProgramState. CheckKeyText puts a typed key in force. SaveKeyFile, LoadKeyFile and DeleteKeyFile
 * then run the key store's save, load and delete, update key_text, nickname and the dialog through
 * KeyDialogView, and show a message box chosen from the result. The load messages come from a
 * fixed table that KeyLoadFailure searches. LoadMasterKeyConstant must set master_key_text before
 * BuildMasterKeyText permutes it. WipeKeysInForce zeroes every key copy the state holds.
 */
#include "app/KeyHandlers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

#include "base/FileHelpers.h"
#include "base/Secrets.h"
#include "base/Translate.h"

namespace vexo {

namespace {

// Pairs one load result with its three texts; KeyLoadFailure finds the entry by a linear search
// over kLoadFailures.
struct LoadFailure {
  KeyLoadResult result;
  KeyLoadFailureWords words;
};

// Shared by the four entries for files whose contents cannot be a saved key;
// kKeyFileRefusedCaption below is shared by the three entries for files refused for their
// ownership, links or permissions.
constexpr std::string_view kKeyFileDamagedCaption = N_("Key File Damaged");
constexpr std::string_view kKeyFileRefusedCaption = N_("Key File Refused");

// A name that is not a bare file name is never opened: it is told as a key
// file that cannot be opened. The line is the box's text and caption as one.
constexpr std::array<LoadFailure, 12> kLoadFailures{{
    {KeyLoadResult::kNotBareName,
     {N_("Does Key Exist?"), N_("Error Trying To Read-Open Key"), N_("Does Key Exist? Error Trying To Read-Open Key")}},
    {KeyLoadResult::kCannotOpen,
     {N_("Does Key Exist?"), N_("Error Trying To Read-Open Key"), N_("Does Key Exist? Error Trying To Read-Open Key")}},
    {KeyLoadResult::kNoLength,
     {N_("Error Getting Key File Length"), N_("Error Trying To Read Key"),
      N_("Error Getting Key File Length. Error Trying To Read Key")}},
    {KeyLoadResult::kReadFailed,
     {N_("Read Error"), N_("Error Trying To Read Key"), N_("Read Error. Error Trying To Read Key")}},
    {KeyLoadResult::kTooLarge,
     {N_("Read Error"), N_("Requested Read Length Greater Than Declared Data Array."),
      N_("Read Error. Requested Read Length Greater Than Declared Data Array.")}},
    {KeyLoadResult::kBadHeaderNumbers,
     {N_("The Header Of This Key File Gives A Negative Or Impossible Header Length Or Pad Length."),
      kKeyFileDamagedCaption,
      N_("Key File Damaged: The Header Of This Key File Gives A Negative Or Impossible Header Length Or Pad "
         "Length.")}},
    {KeyLoadResult::kPayloadTooLong,
     {N_("More Than 200 Bytes Follow The Header Of This Key File; No Key Is That Long."), kKeyFileDamagedCaption,
      N_("Key File Damaged: More Than 200 Bytes Follow The Header Of This Key File; No Key Is That Long.")}},
    {KeyLoadResult::kNoPayload,
     {N_("The Enciphered Key After The Header Of This Key File Is Missing Or Not Whole 32-Byte Blocks."),
      kKeyFileDamagedCaption,
      N_("Key File Damaged: The Enciphered Key After The Header Of This Key File Is Missing Or Not Whole 32-Byte "
         "Blocks.")}},
    {KeyLoadResult::kNotAKey,
     {N_("This Key File Does Not Decipher To A Key Of 1 To 64 Letters And Digits With Its Fill Of Zeros. "
         "It Is Damaged, Or It Was Saved Under Another Master Key."),
      kKeyFileDamagedCaption,
      N_("Key File Damaged: This Key File Does Not Decipher To A Key Of 1 To 64 Letters And Digits With Its Fill "
         "Of Zeros. It Is Damaged, Or It Was Saved Under Another Master Key.")}},
    {KeyLoadResult::kNotOwned,
     {N_("This Key File Belongs To Another User, Who Could Know Or Change The Key In It. It Was Not Loaded."),
      kKeyFileRefusedCaption,
      N_("Key File Refused: This Key File Belongs To Another User, Who Could Know Or Change The Key In It. It Was "
         "Not Loaded.")}},
    {KeyLoadResult::kSecondLink,
     {N_("This Key File Has A Second Name (A Hard Link) Somewhere Else, Through Which It Could Be Read Or "
         "Changed. It Was Not Loaded."),
      kKeyFileRefusedCaption,
      N_("Key File Refused: This Key File Has A Second Name (A Hard Link) Somewhere Else, Through Which It Could "
         "Be Read Or Changed. It Was Not Loaded.")}},
    {KeyLoadResult::kWritableByOthers,
     {N_("Other Users May Write To This Key File, So It Was Not Loaded. The Next Start Makes It Yours Alone."),
      kKeyFileRefusedCaption,
      N_("Key File Refused: Other Users May Write To This Key File, So It Was Not Loaded. The Next Start Makes It "
         "Yours Alone.")}},
}};

// The selected list item's text, or the message and false.
bool SelectedItem(UserPrompt& prompt, const KeyDialogView& view, std::string& item) {
  // A negative index means nothing is selected; TellNoSelection shows that message itself.
  const int index = view.ListCurrentIndex();
  if (index < 0) {
    TellNoSelection(prompt);
    return false;
  }
  // A selected item whose text cannot be read gets its own box, under the key list's error
  // caption.
  if (!view.ListItemText(index, item)) {
    prompt.MessageBox(Tr(kNoItemTextText), Tr(kKeyListErrorCaption), BoxStyle::kOk);
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- master key

MasterKeySource LoadMasterKeyConstant(ProgramState& s, const std::optional<std::string>& setting) {
  // Only kFromSetting uses the setting's text, and *setting is read only then; every other source
  // falls back to kDefaultMasterKey.
  const MasterKeySource source = CheckMasterKeySetting(setting);
  s.master_key_text.Assign(source == MasterKeySource::kFromSetting ? std::string_view(*setting) : kDefaultMasterKey);
  // The length is kMasterKeyLength whichever text was chosen.
  s.master_key_length = static_cast<std::int32_t>(kMasterKeyLength);
  return source;
}

// Returns PermuteKeyText's result unchanged.
int BuildMasterKeyText(ProgramState& s) {
  // PermuteKeyText writes into master_key_text while reading the old text, so it reads from this
  // copy, and the copy is wiped straight after so the unpermuted text does not stay in memory.
  FixedText<2000> work;
  BoundedCopy(work, s.master_key_text.view(), 2000);
  const int permuted = PermuteKeyText(s.master_key_text, work.view());
  WipeText(work);
  return permuted;
}

// The three fixed texts are wiped without the lock; only job_input's key is touched under
// job_mutex.
void WipeKeysInForce(ProgramState& s) {
  WipeText(s.key_text);
  WipeText(s.job_key_text);
  WipeText(s.master_key_text);
  std::lock_guard lock(s.job_mutex);
  std::string& job_key = s.job_input.key_text;
  // The bytes are zeroed before clear(), which only sets the size and would leave the key's
  // characters in the buffer.
  WipeBytes(job_key.data(), job_key.size());
  job_key.clear();
}

// If key_text does not fit, job_key_text stays as WipeText left it.
void PutJobKeyText(ProgramState& s) {
  WipeText(s.job_key_text);
  // Filled in place: no other copy of the key is made on the way.
  if (!s.job_key_text.Assign(s.key_text.view())) return;
  // Pads with '0' characters up to kJobKeyLength; the loop also stops if Append fails.
  while (s.job_key_text.size() < kJobKeyLength && s.job_key_text.Append("0")) {
  }
}

// Asks the store whether the file for the nickname in the keys folder holds key_text under the
// master key text.
bool KeyInForceIsSavedUnderNickname(const ProgramState& s) {
  return IsKeySavedUnder(s.keys_folder.view(), s.master_key_text.view(), s.nickname.view(), s.key_text.view());
}

// Gives an empty view unless that holds, so a header never names a nickname whose file holds
// another key.
std::string_view HeaderNicknameFor(const ProgramState& s) {
  return KeyInForceIsSavedUnderNickname(s) ? s.nickname.view() : std::string_view();
}

// ----------------------------------------------------------------- the check

KeyCheckCode CheckKeyText(std::string_view key_edit, ProgramState& state, UserPrompt& prompt) {
  // The second argument is true only in encrypt mode.
  const KeyCheckCode code = CheckTypedKey(key_edit, state.mode == kEncryptMode, prompt);
  // kEmpty replaces key_text too, so an empty edit leaves no key in force; the refusal codes leave
  // key_text untouched.
  if (code == KeyCheckCode::kEmpty || code == KeyCheckCode::kAccepted) {
    WipeText(state.key_text);
    state.key_text.Assign(key_edit);  // at most 64 characters: always fits
  }
  // Stored for every code, refusals included.
  state.key_check_result = code;
  return code;
}

// ------------------------------------------------------------------ the words

std::string KeyFileExistsQuestion(std::string_view path) {
  // TRANSLATORS: %s is the path of a saved key file.
  std::string question = Fill(_("Key File:  %s  Already Exists"), {path});
  // TRANSLATORS: asked of the key file just named; the buttons are Yes and No.
  question.append("\r\r").append(_("Shall I Delete The Existing File ??"));
  return question;
}

// kNotBareName and kCannotCreate share one caption; kSaved and kUnusableKey give an empty view.
std::string_view KeySaveFailureCaption(KeySaveResult result) {
  switch (result) {
    case KeySaveResult::kNotBareName:
    case KeySaveResult::kCannotCreate:
      return _("Can't Open File For Writing Header. File Or Directory May Not Exist.");
    case KeySaveResult::kHeaderNotWritten:
      return _("Problem Writing Header To File.");
    case KeySaveResult::kPayloadNotWritten:
      return _("Problem Writing Encrypted Payload To File.");
    case KeySaveResult::kSaved:
    case KeySaveResult::kUnusableKey:
      break;
  }
  return {};
}

// Gives nullptr for any result missing from the table, which is kLoaded and kNoKey.
const KeyLoadFailureWords* KeyLoadFailure(KeyLoadResult result) {
  const auto found = std::find_if(kLoadFailures.begin(), kLoadFailures.end(),
                                  [result](const LoadFailure& f) { return f.result == result; });
  return found == kLoadFailures.end() ? nullptr : &found->words;
}

// ------------------------------------------------------------ the dialog side

NicknameSave SaveUnderNickname(ProgramState& s, UserPrompt& prompt, std::string_view nickname,
                               const Clock& clock, const std::function<void()>& nickname_refused) {
  // Every field is a view into the state, good only for the length of this call.
  return SaveKeyUnder(KeyToSave{.folder = s.keys_folder.view(),
                                .master_key_text = s.master_key_text.view(),
                                .key_text = s.key_text.view(),
                                .previous_nickname = s.nickname.view()},
                      prompt, nickname, clock, nickname_refused);
}

KeyStoreResult SaveKeyFile(ProgramState& s, UserPrompt& prompt, KeyDialogView& view, const Clock& clock) {
  // Transfer comes first so m_nicknameTyped and m_keyShown hold what the controls show.
  view.Transfer();
  const std::string typed = view.m_nicknameTyped;

  // The check puts the typed key in force even if the save fails below.
  const KeyCheckCode check = CheckKeyText(view.m_keyShown, s, prompt);
  // Only these two refusals stop the save; any other code, kEmpty included, goes on to the store.
  if (check == KeyCheckCode::kInvalidCharacter || check == KeyCheckCode::kTooLong) return KeyStoreResult::kStopped;

  const NicknameSave step = SaveUnderNickname(s, prompt, typed, clock, [&view] { view.FocusNicknameField(); });
  // With no save result the handler stops without calling TellKeySave.
  if (!step.saved) return KeyStoreResult::kStopped;
  const KeySaveResult saved = *step.saved;
  // The check above has just set key_text from the edit: never over 64.
  if (saved == KeySaveResult::kUnusableKey) return KeyStoreResult::kStopped;
  // kNotBareName, kCannotCreate and kHeaderNotWritten fail before the nickname changes;
  // kPayloadNotWritten has a header, so it switches the nickname and is then still told as a
  // failure.
  const bool header_written = saved == KeySaveResult::kSaved || saved == KeySaveResult::kPayloadNotWritten;
  if (!header_written) {
    TellKeySave(prompt, step);
    return KeyStoreResult::kFileError;
  }

  // Once its header is written, the new key file is the one in force.
  s.nickname.Assign(step.name);
  view.m_keyFileShown = step.name;
  view.Refresh();

  TellKeySave(prompt, step);
  // After a partial write the result is kFileError and the list is not refilled.
  if (saved != KeySaveResult::kSaved) return KeyStoreResult::kFileError;
  ListKeyFiles(s, view);
  return KeyStoreResult::kOk;
}

KeyStoreResult LoadKeyFile(ProgramState& s, UserPrompt& prompt, KeyDialogView& view) {
  // Only the value 1 means automatic; any other value takes the list's selection.
  const bool automatic = s.auto_key_load == 1;
  std::string name;
  if (automatic) {
    // Outside input: taken as it stands; the store opens only a bare name.
    name = s.nickname_read.str();
  } else {
    std::string item;
    if (!SelectedItem(prompt, view, item)) return KeyStoreResult::kStopped;
    // List items carry no extension, so item "alpha" loads "alpha.key".
    name = item + ".key";
    view.m_listSelection = item;  // the refresh keeps the selection on it
  }

  // Cleared before each load, so a manual load also removes an error left by an earlier automatic
  // one.
  s.auto_load_error.Clear();
  std::string key;
  const KeyLoadResult loaded = LoadKey(s.keys_folder.view(), name, s.master_key_text.view(), key);
  // Any failure, a damaged or refused file too, leaves the key in force and
  // its nickname as they were: a nickname stands only for its own key.
  if (loaded == KeyLoadResult::kLoaded) {
    WipeText(s.key_text);
    s.key_text.Assign(key);
    s.nickname.Assign(name);
    view.m_keyFileShown = name;
    view.Refresh();
  }
  // The local copy is wiped on every outcome, failures included.
  WipeBytes(key.data(), key.size());

  // An automatic load puts the single line in auto_load_error; a manual one shows the box.
  if (const KeyLoadFailureWords* failure = KeyLoadFailure(loaded)) {
    if (automatic)
      s.auto_load_error.Assign(Tr(failure->line));
    else
      prompt.MessageBox(Tr(failure->text), Tr(failure->caption), BoxStyle::kOk);
  } else {
    // Runs for kLoaded and kNoKey; with kNoKey it only shows the key that was already in force.
    // The field is masked when show_key is 0.
    view.SetKeyField(s.key_text.view());
    view.m_keyShown = s.key_text.str();
    view.SetKeyMasked(s.show_key == 0);
    view.FocusKeyField();
    // Eight bits per character: a 32-character key gives "256".
    view.m_bits = std::to_string(8 * s.key_text.size());
    view.SetBitsField(view.m_bits);
  }

  // An automatic load always resets the flag and closes the dialog, whether or not the load
  // worked.
  if (automatic) {
    s.auto_key_load = 0;
    s.show_decryption_status = 1;
    view.CloseAfterAutoLoad();
  }
  // The default covers the open, length, read and size failures and the three refused-file
  // results.
  switch (loaded) {
    case KeyLoadResult::kLoaded:
    case KeyLoadResult::kNoKey:
      return KeyStoreResult::kOk;
    case KeyLoadResult::kBadHeaderNumbers:
    case KeyLoadResult::kPayloadTooLong:
    case KeyLoadResult::kNoPayload:
    case KeyLoadResult::kNotAKey:
      return KeyStoreResult::kDamaged;
    default:
      return KeyStoreResult::kFileError;
  }
}

KeyStoreResult DeleteKeyFile(ProgramState& s, UserPrompt& prompt, KeyDialogView& view) {
  std::string item;
  if (!SelectedItem(prompt, view, item)) return KeyStoreResult::kStopped;
  const std::string name = item + ".key";
  const std::string folder = s.keys_folder.str();
  // The callback lets DeleteKeyAsking refill the list from the keys folder.
  const KeyDeleteAnswer answer = DeleteKeyAsking(folder, name, prompt, [&] { ListKeyFiles(s, view); });
  if (answer == KeyDeleteAnswer::kKept) return KeyStoreResult::kStopped;
  if (answer == KeyDeleteAnswer::kFailed) return KeyStoreResult::kFileError;

  // The key field empties whichever key was deleted; the nickname in force
  // and the NickName label stay.
  WipeText(s.key_text);
  view.m_keyShown.clear();
  view.m_bits.assign(1, '0');  // not = "0": GCC 12 warns falsely (-Wrestrict) there
  view.SetBitsField(view.m_bits);
  view.m_nicknameTyped.clear();
  view.Refresh();
  return KeyStoreResult::kOk;
}

void ListKeyFiles(const ProgramState& s, KeyDialogView& view) {
  // The list is emptied first so repeated calls do not add duplicate names.
  view.ResetList();
  for (const std::string& name : ListKeys(s.keys_folder.view())) view.AddListItem(name);
}

}  // namespace vexo
