// Saved keys: one key file per nickname in the keys folder, enciphered under
// the master key text, and the save, load, delete and list operations of the
// Key dialog. The operations talk to the dialog only through KeyDialogView,
// so they run and are tested without any widget.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/FixedText.h"
#include "core/ProgramState.h"
#include "core/TextHelpers.h"
#include "core/UserPrompt.h"

namespace vexo {

// ---------------------------------------------------------------- master key

// The master key setting's default. Every key file ever saved without the
// setting was enciphered under this text (permuted), so it must never change.
inline constexpr std::string_view kDefaultMasterKey = "Tq7mWz2LpR4xVb9NcK3sHd6YgF8jAe5U";
inline constexpr std::size_t kMasterKeyLength = 32;
// The environment variable that overrides the default.
inline constexpr const char* kMasterKeyVariable = "VEXOSAFE_MASTER_KEY";

enum MasterKeySource : int {
  kMasterKeyDefault = 0,     // the variable is not set
  kMasterKeyFromSetting = 1, // the variable's value is in force
  kMasterKeyRefused = -1,    // the variable is set but not valid: the default is in force
};

// The message box to show when the setting is refused.
inline constexpr std::string_view kMasterKeyRefusedCaption = "Master Key Setting Ignored";
inline constexpr std::string_view kMasterKeyRefusedText =
    "VEXOSAFE_MASTER_KEY Must Hold Exactly 32 Letters And Digits (A-Z, a-z, 0-9).\r\n"
    "Its Value Was Not Used: The Built-In Master Key Is In Force.";

// The variable's value, when it is set.
std::optional<std::string> ReadMasterKeySetting();
// Exactly 32 ASCII letters and digits.
bool IsValidMasterKeySetting(std::string_view value);
// What a setting amounts to, without touching any state.
int CheckMasterKeySetting(const std::optional<std::string>& setting);

// Start-up step: master_key_text = the setting when valid, else the default;
// master_key_length = 32. Returns the MasterKeySource. Start-up has no
// prompt, so a refusal is only returned: the caller that can show a box
// shows kMasterKeyRefusedText / kMasterKeyRefusedCaption (OK, exclamation)
// when this, or CheckMasterKeySetting of the same value, is negative.
int LoadMasterKeyConstant(ProgramState& state, const std::optional<std::string>& setting);

// out = the first 32 characters of `in` reordered by the fixed table T:
// out[i] = in[T(i)]. `in` may live in `out`; it is copied aside first.
// -1 (out unchanged) when `in` is shorter than 32 or out cannot take 32.
int PermuteKeyText(TextSpan out, std::string_view in);

// Start-up step, once the keys folder is set: master_key_text becomes the
// permuted text that enciphers every key file.
int BuildMasterKeyText(ProgramState& state);

// ------------------------------------------------------------ the dialog side

// What the store needs of the Key dialog. The members are the dialog's own,
// exchanged with its controls by Transfer and Refresh.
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

// Result codes of the four operations (every failure has had its message).
enum KeyStoreResult : int {
  kKeyStoreOk = 0,
  kKeyStoreStopped = -1,      // refused by the user, a check or a missing input
  kKeyStoreFileError = -2,    // a file could not be read, written or deleted
  kKeyStoreDamaged = -3,      // a key file this program cannot have written
};

// Capacities of the key file format.
inline constexpr std::size_t kKeyFileNameCapacity = 200;  // nickname + ".key" + terminator room
inline constexpr std::size_t kMaxNicknameLength = 195;
inline constexpr std::size_t kKeyHeaderCapacity = 1000;
inline constexpr std::size_t kKeyFileReadLimit = 2000;
inline constexpr std::size_t kKeyHeaderTextLimit = 1000;
inline constexpr std::size_t kKeyPayloadCapacity = 200;

// A key file name from outside (an encrypted file's header, a list item) is
// used only when it is a bare file name: not empty, not "." or "..", no '/',
// no control character. Anything else names no key file.
bool IsBareFileName(std::string_view name);

// Save Key Now: writes keys folder + sanitised nickname + ".key" (mode 0600,
// never through a link planted at that path). The typed key is put in force
// by the check at the start whether or not the save then succeeds.
int SaveKeyFile(ProgramState& state, UserPrompt& prompt, KeyDialogView& view, const Clock& clock);

// Double-click on a nickname, or the automatic load (state.auto_key_load is
// 1: the key file named by state.nickname_read, no message box, the dialog
// closed at the end). Puts the loaded key into key_text and the dialog.
int LoadKeyFile(ProgramState& state, UserPrompt& prompt, KeyDialogView& view);

// Delete: removes the selected nickname's key file after asking; empties the
// key field and key_text whichever key it was.
int DeleteKeyFile(ProgramState& state, UserPrompt& prompt, KeyDialogView& view);

// Fills the nickname list from the keys folder: every entry that is not a
// directory, a final ".key" taken off, in sorted order (letters compared
// without regard to case).
int ListKeyFiles(const ProgramState& state, KeyDialogView& view);

}  // namespace vexo
