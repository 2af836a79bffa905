#include "keys/KeyStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "cipher/BufferCrypt.h"
#include "container/FileHeader.h"
#include "core/FileHelpers.h"
#include "core/PendingFile.h"
#include "keys/KeyText.h"

namespace vexo {

namespace {

// The fixed reordering that turns the master key setting into the key text
// of every key file: out[i] = in[kPermutation[i]].
constexpr std::array<std::uint8_t, kMasterKeyLength> kPermutation{
    31, 24, 0,  4,  26, 10, 19, 30, 14, 5,  6, 16, 22, 1,  28, 15,
    3,  11, 23, 27, 20, 18, 2,  29, 8,  13, 7, 21, 12, 17, 9,  25,
};

constexpr std::string_view kErrorCaption = "Error";
constexpr std::string_view kNoSelectionText = "Problem Selecting List Box Item";
constexpr std::string_view kNoItemTextText = "Problem Retrieving List Box Item";
constexpr std::string_view kCantDeleteCaption = "Error, Can't Delete File, Try Another Name";
constexpr std::string_view kKeyFileDamagedCaption = "Key File Damaged";

// One way a key file read can end, in the words of each kind of load.
struct LoadFailure {
  int code;
  std::string_view list_text;
  std::string_view list_caption;
  std::string_view auto_text;  // for auto_load_error
};

// Damage found after a successful read: beyond what any key file this
// program writes can hold.
constexpr int kBadHeaderNumbers = -100;
constexpr int kPayloadTooLong = -101;

constexpr std::array<LoadFailure, 6> kLoadFailures{{
    {kReadCannotOpen, "Does Key Exist?", "Error Trying To Read-Open Key", "Does Key Exist? Error Trying To Read-Open Key"},
    {kReadNoLength, "Error Getting Key File Length", "Error Trying To Read Key",
     "Error Getting Key File Length. Error Trying To Read Key"},
    {kReadFailed, "Read Error", "Error Trying To Read Key", "Read Error. Error Trying To Read Key"},
    {kReadPastCapacity, "Read Error", "Requested Read Length Greater Than Declared Data Array.",
     "Read Error. Requested Read Length Greater Than Declared Data Array."},
    {kBadHeaderNumbers, "The Header Of This Key File Gives A Negative Or Impossible Header Length Or Pad Length.",
     kKeyFileDamagedCaption,
     "Key File Damaged: The Header Of This Key File Gives A Negative Or Impossible Header Length Or Pad Length."},
    {kPayloadTooLong, "More Than 200 Bytes Follow The Header Of This Key File; No Key Is That Long.",
     kKeyFileDamagedCaption, "Key File Damaged: More Than 200 Bytes Follow The Header Of This Key File; No Key Is That Long."},
}};

// The 32 key bytes of the master key text. Start-up always leaves 32
// characters there; anything shorter is filled with zeros, never over-read.
std::array<std::uint8_t, kMasterKeyLength> MasterKeyBytes(const ProgramState& s) {
  std::array<std::uint8_t, kMasterKeyLength> key{};
  const std::string_view text = s.master_key_text.view();
  std::copy_n(text.begin(), std::min(text.size(), key.size()), key.begin());
  return key;
}

// Reads a whole key file. Like ReadFileBytes, but a link at the path is not
// followed, so a load never opens anything outside the keys folder.
int ReadKeyFileBytes(const std::string& path, std::array<std::uint8_t, kKeyFileReadLimit>& bytes,
                     std::size_t& length) {
  UniqueFd fd = OpenPath(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (!fd.valid()) return kReadCannotOpen;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return kReadNoLength;
  if (static_cast<std::uint64_t>(st.st_size) > bytes.size()) return kReadPastCapacity;
  const auto wanted = static_cast<std::size_t>(st.st_size);
  if (ReadFull(fd.get(), bytes.data(), wanted) != static_cast<long>(wanted)) return kReadFailed;
  length = wanted;
  return kFileOk;
}

// Steps 5 to 7 of a load: the key text deciphered from the file's bytes into
// state.key_text (unchanged when the file yields no bytes).
int DecipherKeyFile(ProgramState& s, std::span<const std::uint8_t> file) {
  const std::int32_t header_length = ParseHeaderLength(file.first(std::min<std::size_t>(file.size(), 25)));
  if (header_length < 0) return kBadHeaderNumbers;
  FixedText<kKeyHeaderTextLimit> pad_text;
  GetHeaderField(file, std::min<std::size_t>(static_cast<std::size_t>(header_length), kKeyHeaderTextLimit), 5,
                 pad_text, static_cast<long>(kKeyHeaderTextLimit));
  const std::int32_t pad_length = ParseHeaderNumber(pad_text.view());
  if (pad_length < 0) return kBadHeaderNumbers;  // would ask for more bytes than deciphered

  const std::span<const std::uint8_t> payload =
      file.subspan(std::min<std::size_t>(static_cast<std::size_t>(header_length), file.size()));
  if (payload.size() > kKeyPayloadCapacity) return kPayloadTooLong;

  std::array<std::uint8_t, kKeyPayloadCapacity> enciphered{};
  std::array<std::uint8_t, kKeyPayloadCapacity> deciphered{};
  std::copy(payload.begin(), payload.end(), enciphered.begin());
  FixedText<1000> trace;
  std::int32_t key_length = 0;
  const auto key = MasterKeyBytes(s);
  DecryptBuffer(enciphered, deciphered, static_cast<std::int32_t>(payload.size()), key_length, key, pad_length,
                trace, 1000);
  if (key_length > 0) {
    // key_length <= payload size, since the pad length is not negative. The
    // key is a text: it ends at a zero byte, as it always has.
    std::string_view text(reinterpret_cast<const char*>(deciphered.data()), static_cast<std::size_t>(key_length));
    text = text.substr(0, text.find('\0'));
    s.key_text.Assign(text);
  }
  return kFileOk;
}

// The selected list item's text, or the message and false.
bool SelectedItem(UserPrompt& prompt, const KeyDialogView& view, std::string& item) {
  const int index = view.ListCurrentIndex();
  if (index < 0) {
    prompt.MessageBox(kNoSelectionText, kErrorCaption, BoxStyle::kOk);
    return false;
  }
  if (!view.ListItemText(index, item)) {
    prompt.MessageBox(kNoItemTextText, kErrorCaption, BoxStyle::kOk);
    return false;
  }
  return true;
}

bool IsDirectoryEntry(DIR* dir, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return fstatat(dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Letters without regard to case first, then bytes, so the order is total.
bool ListOrder(const std::string& a, const std::string& b) {
  const auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int x = lower(static_cast<unsigned char>(a[i]));
    const int y = lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

// ---------------------------------------------------------------- master key

std::optional<std::string> ReadMasterKeySetting() {
  const char* value = std::getenv(kMasterKeyVariable);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool IsValidMasterKeySetting(std::string_view value) {
  return value.size() == kMasterKeyLength && std::all_of(value.begin(), value.end(), IsKeyCharacter);
}

int CheckMasterKeySetting(const std::optional<std::string>& setting) {
  if (!setting) return kMasterKeyDefault;
  return IsValidMasterKeySetting(*setting) ? kMasterKeyFromSetting : kMasterKeyRefused;
}

int LoadMasterKeyConstant(ProgramState& s, const std::optional<std::string>& setting) {
  const int source = CheckMasterKeySetting(setting);
  s.master_key_text.Assign(source == kMasterKeyFromSetting ? std::string_view(*setting) : kDefaultMasterKey);
  s.master_key_length = static_cast<std::int32_t>(kMasterKeyLength);
  return source;
}

int PermuteKeyText(TextSpan out, std::string_view in) {
  if (in.size() < kMasterKeyLength || out.capacity < kMasterKeyLength) return -1;
  std::array<char, kMasterKeyLength> source{};
  std::copy_n(in.begin(), kMasterKeyLength, source.begin());
  std::array<char, kMasterKeyLength> permuted{};
  for (std::size_t i = 0; i < kMasterKeyLength; ++i) permuted[i] = source[kPermutation[i]];
  out.SetUnchecked(std::string_view(permuted.data(), permuted.size()));
  return 0;
}

int BuildMasterKeyText(ProgramState& s) {
  FixedText<2000> work;
  BoundedCopy(work, s.master_key_text.view(), 2000);
  return PermuteKeyText(s.master_key_text, work.view());
}

// ----------------------------------------------------------------- the store

bool IsBareFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || u < 0x20 || u == 0x7F;
  });
}

int SaveKeyFile(ProgramState& s, UserPrompt& prompt, KeyDialogView& view, const Clock& clock) {
  view.Transfer();
  const std::string typed = view.m_nicknameTyped;

  // The check puts the typed key in force even if the save fails below.
  const int check = CheckKeyText(view.m_keyShown, s, prompt);
  if (check == kKeyInvalidCharacter || check == kKeyTooLong) return kKeyStoreStopped;

  if (typed.empty()) {
    prompt.MessageBox("You Need To Enter A NickName. Use Letters, Numbers, But No Spaces", "Error - No NickName",
                      BoxStyle::kOk);
    view.FocusNicknameField();
    return kKeyStoreStopped;
  }
  // The key file name is built in a 200-character buffer.
  if (typed.size() > kMaxNicknameLength) {
    prompt.MessageBox("A NickName May Be At Most 195 Characters Long.\r\nPlease Enter A Shorter NickName.",
                      "NickName Too Long", BoxStyle::kOkExclamation);
    view.FocusNicknameField();
    return kKeyStoreStopped;
  }

  FixedText<kKeyFileNameCapacity> name;
  name.Assign(typed);
  SanitizeName(name);
  name.Append(".key");
  const std::string path = s.keys_folder.str() + name.str();

  // An existing key file is replaced only by the whole new one, at the end.
  Replace replace = Replace::kNever;
  if (FileExists(path, "") == 1) {
    const std::string question =
        "Key File:  " + path + "  Already Exists\r\rShall I Delete The Existing File ??";
    if (prompt.MessageBox(question, "File Already Exists  !!", BoxStyle::kYesNo) != BoxResult::kYes) {
      return kKeyStoreStopped;
    }
    replace = Replace::kAllowed;
  }

  if (s.key_text.empty()) {
    prompt.MessageBox("You Didn't Enter A Key Or Load An Existing Key.", "Error, No Key !!", BoxStyle::kOk);
    return kKeyStoreStopped;
  }
  // The check above has just set key_text from the edit: never over 64.
  if (s.key_text.size() > kMaxKeyLength) return kKeyStoreStopped;

  // Enciphered under the master key, padded with '0' to 32 or 64 bytes.
  std::array<std::uint8_t, kMaxKeyLength + 32> plain{};
  std::array<std::uint8_t, kMaxKeyLength + 32> enciphered{};
  const std::string_view key = s.key_text.view();
  std::copy(key.begin(), key.end(), plain.begin());
  std::uint32_t padded_length = 0;
  std::uint32_t pad_length = 0;
  FixedText<1000> trace;
  const auto master = MasterKeyBytes(s);
  EncryptBuffer(plain, enciphered, static_cast<std::uint32_t>(key.size()), padded_length, master, pad_length,
                trace, 1000);

  const LocalTime now = clock.Now();
  const std::string date = FormatDate(now);
  const std::string time = FormatTime(now);
  HeaderFields fields;
  fields.crc = "777";
  fields.version = kVersionText;
  fields.type = kVexoType;
  fields.pad_length = static_cast<int>(pad_length);
  fields.nickname = s.nickname.view();  // the key file in force before this save
  fields.name = path;
  fields.length = static_cast<std::int32_t>(padded_length);
  fields.user = "user_key";
  fields.org = "";
  fields.user_data = "";
  fields.date = date;
  fields.time = time;
  fields.zone = "";
  const std::string header = BuildFileHeader(fields, kKeyHeaderCapacity);

  // A key file is a secret: written owner-only under a temporary name that
  // no link can redirect, and renamed into place only when whole.
  // Anything else at the path (a dangling link, a folder) is never replaced
  // without a question.
  struct stat existing {};
  const bool taken = replace == Replace::kNever && lstat(path.c_str(), &existing) == 0;
  PendingFile out;
  if (taken || out.Create(path) != kPendingOk) {
    prompt.MessageBox(path, "Can't Open File For Writing Header. File Or Directory May Not Exist.", BoxStyle::kOk);
    return kKeyStoreFileError;
  }
  if (WriteAll(out.fd(), header.data(), header.size()) != header.size()) {
    prompt.MessageBox(path, "Problem Writing Header To File.", BoxStyle::kOk);
    return kKeyStoreFileError;
  }

  s.nickname.Assign(name.view());
  view.m_keyFileShown = name.str();
  view.Refresh();

  const bool written = WriteAll(out.fd(), enciphered.data(), padded_length) == padded_length;
  if (!written || out.Commit(replace) != kPendingOk) {
    prompt.MessageBox(path, "Problem Writing Encrypted Payload To File.", BoxStyle::kOk);
    return kKeyStoreFileError;
  }

  prompt.MessageBox("Key Has Been Saved", "Success", BoxStyle::kOk);
  ListKeyFiles(s, view);
  return kKeyStoreOk;
}

int LoadKeyFile(ProgramState& s, UserPrompt& prompt, KeyDialogView& view) {
  const bool automatic = s.auto_key_load == 1;
  std::string name;
  if (automatic) {
    // Outside input: taken as it stands, and used only as a bare name below.
    name = s.nickname_read.str();
  } else {
    std::string item;
    if (!SelectedItem(prompt, view, item)) return kKeyStoreStopped;
    name = item + ".key";
    view.m_listSelection = item;  // the refresh keeps the selection on it
  }

  // Set before the read, and kept when the read fails.
  s.nickname.Assign(name);
  view.m_keyFileShown = name;
  view.Refresh();

  std::array<std::uint8_t, kKeyFileReadLimit> bytes{};
  std::size_t length = 0;
  int rc = IsBareFileName(name) ? ReadKeyFileBytes(s.keys_folder.str() + name, bytes, length) : kReadCannotOpen;
  s.auto_load_error.Clear();
  if (rc == kFileOk) rc = DecipherKeyFile(s, std::span<const std::uint8_t>(bytes.data(), length));

  if (rc == kFileOk) {
    view.SetKeyField(s.key_text.view());
    view.m_keyShown = s.key_text.str();
    view.SetKeyMasked(s.show_key == 0);
    view.FocusKeyField();
    view.m_bits = std::to_string(8 * s.key_text.size());
    view.SetBitsField(view.m_bits);
  } else {
    for (const LoadFailure& f : kLoadFailures) {
      if (f.code != rc) continue;
      if (automatic)
        s.auto_load_error.Assign(f.auto_text);
      else
        prompt.MessageBox(f.list_text, f.list_caption, BoxStyle::kOk);
    }
  }

  if (automatic) {
    s.auto_key_load = 0;
    s.show_decryption_status = 1;
    view.CloseAfterAutoLoad();
  }
  if (rc == kFileOk) return kKeyStoreOk;
  return rc == kBadHeaderNumbers || rc == kPayloadTooLong ? kKeyStoreDamaged : kKeyStoreFileError;
}

int DeleteKeyFile(ProgramState& s, UserPrompt& prompt, KeyDialogView& view) {
  std::string item;
  if (!SelectedItem(prompt, view, item)) return kKeyStoreStopped;
  const std::string name = item + ".key";
  const std::string path = s.keys_folder.str() + name;

  if (prompt.MessageBox(path, "Do You Want To DELETE This Key/NickName ??", BoxStyle::kYesNo) != BoxResult::kYes) {
    return kKeyStoreStopped;
  }
  // Only a file directly in the keys folder is ever deleted.
  if (!IsBareFileName(name) || unlink(path.c_str()) != 0) {
    prompt.MessageBox(path, kCantDeleteCaption, BoxStyle::kOk);
    return kKeyStoreFileError;
  }
  ListKeyFiles(s, view);
  prompt.MessageBox(path, "Nick/Key File Has Been DELETED: ", BoxStyle::kOk);

  // The key field empties whichever key was deleted; the nickname in force
  // and the NickName label stay.
  s.key_text.Clear();
  view.m_keyShown.clear();
  view.m_bits.assign(1, '0');  // not = "0": GCC 12 warns falsely (-Wrestrict) there
  view.SetBitsField(view.m_bits);
  view.m_nicknameTyped.clear();
  view.Refresh();
  return kKeyStoreOk;
}

int ListKeyFiles(const ProgramState& s, KeyDialogView& view) {
  view.ResetList();
  std::vector<std::string> names;
  const std::string folder = s.keys_folder.str();
  if (DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (IsDirectoryEntry(dir, *entry)) continue;
      FixedText<1000> name;
      if (!name.Assign(entry->d_name)) continue;
      StripSuffix(name, ".key");
      names.push_back(name.str());
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end(), ListOrder);
  for (const std::string& n : names) view.AddListItem(n);
  return kKeyStoreOk;
}

}  // namespace vexo
