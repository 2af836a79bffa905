// Saved keys: one key file per nickname in the keys folder, the key in it
// enciphered under the master key text. The store only saves, loads, lists
// and deletes key files, and checks their folder, and tells how each went by
// a result; what the user is told, and asked, is for its callers: the Key
// dialog's handlers (app/KeyHandlers), start-up (app/StartUp) and the vexo
// command's keys.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileHelpers.h"
#include "base/FixedText.h"
#include "base/PendingFile.h"
#include "base/TextHelpers.h"

namespace vexo {

// ---------------------------------------------------------------- master key

// The master key setting's default. Every key file ever saved without the
// setting was enciphered under this text (permuted), so it must never change.
inline constexpr std::string_view kDefaultMasterKey = "Tq7mWz2LpR4xVb9NcK3sHd6YgF8jAe5U";
inline constexpr std::size_t kMasterKeyLength = 32;
// The environment variable that overrides the default.
inline constexpr const char* kMasterKeyVariable = "VEXOSAFE_MASTER_KEY";

enum class MasterKeySource : int {
  kDefault = 0,     // the variable is not set
  kFromSetting = 1, // the variable's value is in force
  kRefused = -1,    // the variable is set but not valid: the default is in force
};

// The variable's value, when it is set.
std::optional<std::string> ReadMasterKeySetting();
// Exactly 32 ASCII letters and digits.
bool IsValidMasterKeySetting(std::string_view value);
// What a setting amounts to.
[[nodiscard]] MasterKeySource CheckMasterKeySetting(const std::optional<std::string>& setting);

// out = the first 32 characters of `in` reordered by the fixed table T:
// out[i] = in[T(i)]. `in` may live in `out`; it is copied aside first.
// -1 (out unchanged) when `in` is shorter than 32 or out cannot take 32.
// Applied once to the master key in force, it gives the master key text
// that enciphers every key file.
int PermuteKeyText(TextSpan out, std::string_view in);

// ----------------------------------------------------------------- key files

// Capacities of the key file format.
inline constexpr std::size_t kKeyFileNameCapacity = 200;  // nickname + ".key" + terminator room
inline constexpr std::size_t kMaxNicknameLength = 195;
inline constexpr std::size_t kKeyHeaderCapacity = 1000;
inline constexpr std::size_t kKeyFileReadLimit = 2000;
inline constexpr std::size_t kKeyHeaderTextLimit = 1000;
inline constexpr std::size_t kKeyPayloadCapacity = 200;

// A key file name from outside (an encrypted file's header, a list item, a
// command line) is used only when it is a bare file name: not empty, not "."
// or "..", no '/', no control character. Every operation below refuses any
// other name without touching a file.
bool IsBareFileName(std::string_view name);

// An empty folder text is no keys folder at all: start-up leaves it so when
// the keys folder was refused (or its path did not fit). Every operation
// below then fails as on a folder that cannot be opened, and none of them
// falls back to the working directory.

// The name a nickname is saved under: every byte other than A-Z, a-z, 0-9,
// '_' and '-' becomes '_', and ".key" follows. "" for an empty nickname or
// one longer than kMaxNicknameLength.
std::string KeyFileNameOf(std::string_view nickname);

// The key file's path: the folder (which ends with '/', as every folder the
// program keeps does) followed by the name.
std::string KeyFilePath(std::string_view folder, std::string_view file_name);

// True when a bare file_name in folder can be opened for reading (a link to
// a readable file counts): a key the user would be asked about replacing.
bool KeyFileExists(std::string_view folder, std::string_view file_name);

// What a key file records besides the fixed fields of its header (this
// program's version, the date and time of the save).
struct KeySaveRequest {
  std::string_view folder;
  std::string_view file_name;          // a bare name, normally KeyFileNameOf(nickname)
  std::string_view key_text;           // 1 to 64 bytes
  std::string_view master_key_text;    // its first 32 bytes encipher the key (zeros fill a shorter text)
  std::string_view previous_nickname;  // nickname=: the key file in force before this save
  // An existing file at the name is replaced only with Replace::kAllowed;
  // with kNever anything there (a file, a folder, a link) refuses the save.
  Replace replace = Replace::kNever;
};

enum class KeySaveResult {
  kSaved,
  kNotBareName,        // nothing written
  kUnusableKey,        // empty or longer than 64: nothing written
  kCannotCreate,       // the name is taken and not to be replaced, or no file can be made beside it
  kHeaderNotWritten,   // nothing left behind
  kPayloadNotWritten,  // the payload or the final rename failed: nothing left behind
};

// Writes the key file: its header (dated by `clock`), then the key
// enciphered and padded with '0' to 32 or 64 bytes. The file is owner-only
// (0600), made under a temporary name beside the final one that no link can
// redirect, and renamed into place only when whole: on any failure an
// existing key file at the name is left exactly as it was.
KeySaveResult SaveKey(const KeySaveRequest& request, const Clock& clock);

enum class KeyLoadResult {
  kLoaded,            // key_out = the key
  kNoKey,             // not given any more: a file without a key in it is damaged (kNoPayload)
  kNotBareName,       // nothing opened
  kCannotOpen,        // missing, unreadable, a link, or no keys folder
  kNoLength,          // not a regular file, or its length cannot be had
  kReadFailed,
  kTooLarge,          // over 2000 bytes: more than any key file holds
  kBadHeaderNumbers,  // damaged: a negative or impossible header length, or a pad length outside 0 to 31
  kPayloadTooLong,    // damaged: more than 200 bytes after the header
  kNoPayload,         // damaged: nothing, or no whole number of 32-byte blocks, after the header
  kNotAKey,           // damaged, or saved under another master key: see LoadKey
  // Refused before anything in it is read: a key file must be the user's
  // own, a regular file with no second name, and writable by nobody else.
  kNotOwned,          // belongs to another user
  kSecondLink,        // has another name (a hard link) somewhere
  kWritableByOthers,  // group or others may change it
};

// Whether a key file, as fstat/lstat describe it, may be loaded: kLoaded
// when it may, else the refusal (kNotOwned, kSecondLink, kWritableByOthers).
// Only regular files are judged; anything else is for the caller.
KeyLoadResult JudgeKeyFileOwnership(const struct stat& st);

// Reads and deciphers folder/file_name, never through a link. A key file
// that JudgeKeyFileOwnership refuses is not read at all. A key file
// loads only when its header and payload agree as SaveKey writes them: the
// payload is one or more whole 32-byte blocks, the pad length is 0 to 31,
// the bytes it strips off the deciphered payload are all the fill '0', and
// what is left is a key of 1 to 64 letters and digits. Anything else is
// damage (a file saved under another master key deciphers to noise and is
// refused the same way). key_out is changed only with kLoaded.
KeyLoadResult LoadKey(std::string_view folder, std::string_view file_name, std::string_view master_key_text,
                      std::string& key_out);

// Every entry of the folder that is not a directory, a final ".key" (in any
// letter case) taken off, sorted with letters compared without regard to
// case. The unfinished temporary files of saves that never ended (a killed
// program, a power cut) are no keys and are left out. Empty when the folder
// is "" or cannot be read.
std::vector<std::string> ListKeys(std::string_view folder);

enum class KeyDeleteResult {
  kDeleted,
  kNotBareName,  // nothing deleted
  kFailed,       // no such entry, or it could not be removed
};

// Removes folder/file_name (a link itself, never what it points to).
KeyDeleteResult DeleteKey(std::string_view folder, std::string_view file_name);

// ---------------------------------------------------------------- the folder

// kUsable: a folder of this user's own, made owner-only if it was not.
using KeysFolderState = OwnFolderState;

// What start-up found at the keys folder and what it changed there.
// folder_tightened: its mode was wider than 0700 and is 0700 now;
// files_tightened: key files wider than 0600 that are 0600 now.
struct KeysFolderCheck : OwnFolderCheck {
  // Regular files in it that cannot be made the user's alone and so will
  // never load: another user's, one with a second link, or one whose mode
  // could not be changed. Sorted by name.
  struct Refused {
    std::string name;
    KeyLoadResult why = KeyLoadResult::kNotOwned;
    unsigned owner = 0;  // kNotOwned: whose it is
  };
  std::vector<Refused> files_refused;
};

// Looks at the keys folder without following a link at its own name. A
// folder of this user's own is made owner-only (0700), and so is every
// regular file of the user's in it (0600); links, folders and other users'
// entries in it are left alone, and every regular file that will not load
// for want of ownership is named in files_refused. A refused folder is not
// touched at all.
KeysFolderCheck SecureKeysFolder(std::string_view folder);

}  // namespace vexo
