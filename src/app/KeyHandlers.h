// The Key dialog's handlers: the key check that puts a typed key in force,
// and Save Key Now, the nickname list, its double-click and Delete over the
// key store (keys/KeyStore), with every message box they show. They talk to
// the dialog only through KeyDialogView, so they run and are tested without
// any widget. Also the start-up steps that put the master key in force.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/KeyInForce.h"
#include "app/KeyRing.h"
#include "app/ProgramState.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"
#include "base/UserPrompt.h"
#include "keys/KeyStore.h"
#include "keys/KeyText.h"

namespace vexo {

// ---------------------------------------------------------------- master key

// The message box to show when the master key setting is refused.
inline constexpr std::string_view kMasterKeyRefusedCaption = N_("Master Key Setting Ignored");
inline constexpr std::string_view kMasterKeyRefusedText =
    // TRANSLATORS: VEXOSAFE_MASTER_KEY is the name of a setting of the environment:
    // keep it as it is.
    N_("VEXOSAFE_MASTER_KEY Must Hold Exactly 32 Letters And Digits (A-Z, a-z, 0-9).\r\n"
       "Its Value Was Not Used: The Built-In Master Key Is In Force.");

// Start-up step: master_key_text = the setting when valid, else the default;
// master_key_length = 32. Returns the MasterKeySource. Start-up has no
// prompt, so a refusal is only returned: the caller that can show a box
// shows kMasterKeyRefusedText / kMasterKeyRefusedCaption (OK, exclamation)
// when this, or CheckMasterKeySetting of the same value, is kRefused.
[[nodiscard]] MasterKeySource LoadMasterKeyConstant(ProgramState& state, const std::optional<std::string>& setting);

// Start-up step, once the keys folder is set: master_key_text becomes the
// permuted text that enciphers every key file.
int BuildMasterKeyText(ProgramState& state);

// At the end: the key in force, the job's key and the master key text are
// zeroed, buffers whole, and left empty.
void WipeKeysInForce(ProgramState& state);

// Calls WipeKeysInForce when the program's state is done with, however the
// front end leaves: declared right after the state is made.
class KeysWipedAtExit {
 public:
  explicit KeysWipedAtExit(ProgramState& state) : state_(state) {}
  KeysWipedAtExit(const KeysWipedAtExit&) = delete;
  KeysWipedAtExit& operator=(const KeysWipedAtExit&) = delete;
  ~KeysWipedAtExit() { WipeKeysInForce(state_); }

 private:
  ProgramState& state_;
};

// ----------------------------------------------------------------- the check

// Judges the key edit's text (JudgeKeyText), shows the refusal's message
// box, stores the code in state.key_check_result and returns it. An empty
// edit leaves no key in force; an accepted one is the key in force; a
// refused one leaves the key in force as it was.
[[nodiscard]] KeyCheckCode CheckKeyText(std::string_view key_edit, ProgramState& state, UserPrompt& prompt);

// ------------------------------------------------------------ the dialog side

// What the handlers need of the Key dialog. The members are the dialog's
// own, exchanged with its controls by Transfer and Refresh.
class KeyDialogView {
 public:
  virtual ~KeyDialogView() = default;

  std::string m_keyShown;       // key field
  std::string m_listSelection;  // text of the selected nickname
  std::string m_bits;           // Key Bits field
  std::string m_nicknameTyped;  // nickname field
  int m_seeKey = 0;             // See Key box
  std::string m_keyFileShown;   // NickName label

  // Controls to members, and members to controls.
  virtual void Transfer() = 0;
  virtual void Refresh() = 0;
  // Set one control directly.
  virtual void SetKeyField(std::string_view text) = 0;
  virtual void SetBitsField(std::string_view text) = 0;
  // true: the key field shows '*' for every character.
  virtual void SetKeyMasked(bool masked) = 0;
  virtual void FocusKeyField() = 0;
  virtual void FocusNicknameField() = 0;
  // The nickname list.
  virtual void ResetList() = 0;
  virtual void AddListItem(std::string_view text) = 0;
  // Index of the selected item, or -1 with none.
  virtual int ListCurrentIndex() const = 0;
  // The text of item `index`; false when it cannot be had.
  virtual bool ListItemText(int index, std::string& text) const = 0;
  // Close the dialog as OK does, without checking the key.
  virtual void CloseAfterAutoLoad() = 0;
};

// Result codes of the four handlers (every failure has had its message).
enum class KeyStoreResult : int {
  kOk = 0,
  kStopped = -1,      // refused by the user, a check or a missing input
  kFileError = -2,    // a file could not be read, written or deleted
  kDamaged = -3,      // a key file this program cannot have written
};

// Save Key Now: checks the key field (CheckKeyText: the typed key is put in
// force whether or not the save then succeeds) and the nickname, asks before
// replacing an existing key file, and saves the key in force as keys folder
// + sanitised nickname + ".key". That key file is then the one in force.
[[nodiscard]] KeyStoreResult SaveKeyFile(ProgramState& state, UserPrompt& prompt, KeyDialogView& view,
                                         const Clock& clock);

// The part of Save Key Now after the key check (SaveKeyUnder with the key
// in force and the keys folder of the program's state).
NicknameSave SaveUnderNickname(ProgramState& state, UserPrompt& prompt, std::string_view nickname,
                               const Clock& clock, const std::function<void()>& nickname_refused);

// Double-click on a nickname, or the automatic load (state.auto_key_load is
// 1: the key file named by state.nickname_read, no message box, the dialog
// closed at the end). Puts the loaded key into key_text and the dialog, and
// its file name into nickname and the NickName label; a load that fails
// changes none of them.
[[nodiscard]] KeyStoreResult LoadKeyFile(ProgramState& state, UserPrompt& prompt, KeyDialogView& view);

// Delete: removes the selected nickname's key file after asking; empties the
// key field and key_text whichever key it was.
[[nodiscard]] KeyStoreResult DeleteKeyFile(ProgramState& state, UserPrompt& prompt, KeyDialogView& view);

// Fills the nickname list from the keys folder (ListKeys).
void ListKeyFiles(const ProgramState& state, KeyDialogView& view);

// ------------------------------------------------------------------ the words
// What the handlers say, for the vexo command to say the same.

// The nickname list without a usable selection.
inline constexpr std::string_view kKeyListErrorCaption = N_("Error");
inline constexpr std::string_view kNoSelectionText = N_("Problem Selecting List Box Item");
inline constexpr std::string_view kNoItemTextText = N_("Problem Retrieving List Box Item");

// Save Key Now. A failed write is told by the path and the failure's caption.
inline constexpr std::string_view kNoNicknameCaption = N_("Error - No NickName");
inline constexpr std::string_view kNoNicknameText =
    N_("You Need To Enter A NickName. Use Letters, Numbers, But No Spaces");
inline constexpr std::string_view kNicknameTooLongCaption = N_("NickName Too Long");
inline constexpr std::string_view kNicknameTooLongText =
    N_("A NickName May Be At Most 195 Characters Long.\r\nPlease Enter A Shorter NickName.");
inline constexpr std::string_view kKeyFileExistsCaption = N_("File Already Exists  !!");  // Yes/No
inline constexpr std::string_view kNoKeyToSaveCaption = N_("Error, No Key !!");
inline constexpr std::string_view kNoKeyToSaveText = N_("You Didn't Enter A Key Or Load An Existing Key.");
inline constexpr std::string_view kKeySavedCaption = N_("Success");
inline constexpr std::string_view kKeySavedText = N_("Key Has Been Saved");
// The question before an existing key file at `path` is replaced, in the
// user's language.
std::string KeyFileExistsQuestion(std::string_view path);
// The caption told with the path when SaveKey fails, in the user's language
// ("" for kSaved and kUnusableKey, which the checks before it never let
// happen).
std::string_view KeySaveFailureCaption(KeySaveResult result);

// Delete, each told with the key file's path.
inline constexpr std::string_view kDeleteKeyQuestionCaption =
    N_("Do You Want To DELETE This Key/NickName ??");  // Yes/No
inline constexpr std::string_view kCantDeleteKeyCaption = N_("Error, Can't Delete File, Try Another Name");
// TRANSLATORS: a caption; the box below it shows the path of the deleted key file.
inline constexpr std::string_view kKeyDeletedCaption = N_("Nick/Key File Has Been DELETED: ");

// A failed load: the box of a load from the list, and the one line an
// automatic load leaves in auto_load_error instead. The words are English,
// marked for the catalogue: each is shown as Tr(words.text) and so on.
struct KeyLoadFailureWords {
  std::string_view text;
  std::string_view caption;
  std::string_view line;
};
// nullptr for kLoaded (and kNoKey, which the store no longer gives).
const KeyLoadFailureWords* KeyLoadFailure(KeyLoadResult result);

}  // namespace vexo
