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

#include "base/FileHelpers.h"
#include "cipher/BufferCrypt.h"
#include "container/FileHeader.h"
#include "keys/KeyText.h"

namespace vexo {

namespace {

// The payload is whole blocks of the cipher; the key's last block is filled
// up with this character.
constexpr std::size_t kKeyBlockBytes = 32;
constexpr char kKeyFillCharacter = '0';

// The fixed reordering that turns the master key setting into the key text
// of every key file: out[i] = in[kPermutation[i]].
constexpr std::array<std::uint8_t, kMasterKeyLength> kPermutation{
    31, 24, 0,  4,  26, 10, 19, 30, 14, 5,  6, 16, 22, 1,  28, 15,
    3,  11, 23, 27, 20, 18, 2,  29, 8,  13, 7, 21, 12, 17, 9,  25,
};

// The 32 key bytes of the master key text. Start-up always leaves 32
// characters there; anything shorter is filled with zeros, never over-read.
std::array<std::uint8_t, kMasterKeyLength> MasterKeyBytes(std::string_view text) {
  std::array<std::uint8_t, kMasterKeyLength> key{};
  std::copy_n(text.begin(), std::min(text.size(), key.size()), key.begin());
  return key;
}

// Reads a whole key file. Like ReadFileBytes, but a link at the path is not
// followed, so a load never opens anything outside the keys folder.
KeyLoadResult ReadKeyFileBytes(const std::string& path, std::array<std::uint8_t, kKeyFileReadLimit>& bytes,
                               std::size_t& length) {
  UniqueFd fd = OpenPath(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (!fd.valid()) return KeyLoadResult::kCannotOpen;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return KeyLoadResult::kNoLength;
  // Asked of the file opened, so nothing put at the name meanwhile slips by.
  if (const KeyLoadResult trust = JudgeKeyFileOwnership(st); trust != KeyLoadResult::kLoaded) return trust;
  if (static_cast<std::uint64_t>(st.st_size) > bytes.size()) return KeyLoadResult::kTooLarge;
  const auto wanted = static_cast<std::size_t>(st.st_size);
  if (ReadFull(fd.get(), bytes.data(), wanted) != static_cast<long>(wanted)) return KeyLoadResult::kReadFailed;
  length = wanted;
  return KeyLoadResult::kLoaded;
}

// The key deciphered from a key file's bytes, taken only when the file is
// what SaveKey writes: see LoadKey.
KeyLoadResult DecipherKeyFile(std::span<const std::uint8_t> file, std::string_view master_key_text,
                              std::string& key_out) {
  const ParsedHeader header = ParseFileHeader(file.first(std::min(file.size(), kKeyHeaderTextLimit)));
  const std::int32_t header_length = header.header_length;
  if (header_length < 0) return KeyLoadResult::kBadHeaderNumbers;
  const std::int32_t pad_length = header.pad_length;
  // A key is never empty, so its pad is never a whole block.
  if (pad_length < 0 || pad_length >= static_cast<std::int32_t>(kKeyBlockBytes))
    return KeyLoadResult::kBadHeaderNumbers;

  const std::span<const std::uint8_t> payload =
      file.subspan(std::min<std::size_t>(static_cast<std::size_t>(header_length), file.size()));
  if (payload.size() > kKeyPayloadCapacity) return KeyLoadResult::kPayloadTooLong;
  if (payload.empty() || payload.size() % kKeyBlockBytes != 0) return KeyLoadResult::kNoPayload;

  std::array<std::uint8_t, kKeyPayloadCapacity> enciphered{};
  std::array<std::uint8_t, kKeyPayloadCapacity> deciphered{};
  std::copy(payload.begin(), payload.end(), enciphered.begin());
  FixedText<1000> trace;
  std::int32_t key_length = 0;
  auto key = MasterKeyBytes(master_key_text);
  DecryptBuffer(enciphered, deciphered, static_cast<std::int32_t>(payload.size()), key_length, key, pad_length,
                trace, 1000);
  WipeBytes(key.data(), key.size());

  // The pad is below one block and the payload at least one: key_length > 0.
  const auto* plain = reinterpret_cast<const char*>(deciphered.data());
  const std::string_view text(plain, static_cast<std::size_t>(key_length));
  const std::string_view fill(plain + text.size(), payload.size() - text.size());
  const bool whole = text.size() <= kMaxKeyLength && std::all_of(text.begin(), text.end(), IsKeyCharacter) &&
                     std::all_of(fill.begin(), fill.end(), [](char c) { return c == kKeyFillCharacter; });
  if (whole) key_out.assign(text);
  WipeBytes(deciphered.data(), deciphered.size());
  return whole ? KeyLoadResult::kLoaded : KeyLoadResult::kNotAKey;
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

MasterKeySource CheckMasterKeySetting(const std::optional<std::string>& setting) {
  if (!setting) return MasterKeySource::kDefault;
  return IsValidMasterKeySetting(*setting) ? MasterKeySource::kFromSetting : MasterKeySource::kRefused;
}

int PermuteKeyText(TextSpan out, std::string_view in) {
  if (in.size() < kMasterKeyLength || out.capacity < kMasterKeyLength) return -1;
  std::array<char, kMasterKeyLength> source{};
  std::copy_n(in.begin(), kMasterKeyLength, source.begin());
  std::array<char, kMasterKeyLength> permuted{};
  for (std::size_t i = 0; i < kMasterKeyLength; ++i) permuted[i] = source[kPermutation[i]];
  out.SetUnchecked(std::string_view(permuted.data(), permuted.size()));
  WipeBytes(source.data(), source.size());
  WipeBytes(permuted.data(), permuted.size());
  return 0;
}

// ----------------------------------------------------------------- key files

KeyLoadResult JudgeKeyFileOwnership(const struct stat& st) {
  // Whoever else could write the file, or owns it, or holds another name of
  // it in a folder of their own, could know the key or change it.
  if (st.st_uid != geteuid()) return KeyLoadResult::kNotOwned;
  if (st.st_nlink != 1) return KeyLoadResult::kSecondLink;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return KeyLoadResult::kWritableByOthers;
  return KeyLoadResult::kLoaded;
}

bool IsBareFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || u < 0x20 || u == 0x7F;
  });
}

std::string KeyFileNameOf(std::string_view nickname) {
  if (nickname.empty() || nickname.size() > kMaxNicknameLength) return {};
  FixedText<kKeyFileNameCapacity> name;
  name.Assign(nickname);
  SanitizeName(name);
  name.Append(".key");
  return name.str();
}

std::string KeyFilePath(std::string_view folder, std::string_view file_name) {
  std::string path(folder);
  path += file_name;
  return path;
}

bool KeyFileExists(std::string_view folder, std::string_view file_name) {
  return !folder.empty() && IsBareFileName(file_name) && FileExists(KeyFilePath(folder, file_name), "") == 1;
}

KeySaveResult SaveKey(const KeySaveRequest& r, const Clock& clock) {
  if (!IsBareFileName(r.file_name)) return KeySaveResult::kNotBareName;
  if (r.key_text.empty() || r.key_text.size() > kMaxKeyLength) return KeySaveResult::kUnusableKey;
  if (r.folder.empty()) return KeySaveResult::kCannotCreate;
  const std::string path = KeyFilePath(r.folder, r.file_name);

  // Enciphered under the master key, padded with '0' to 32 or 64 bytes.
  std::array<std::uint8_t, kMaxKeyLength + 32> plain{};
  std::array<std::uint8_t, kMaxKeyLength + 32> enciphered{};
  std::copy(r.key_text.begin(), r.key_text.end(), plain.begin());
  std::uint32_t padded_length = 0;
  std::uint32_t pad_length = 0;
  FixedText<1000> trace;
  auto master = MasterKeyBytes(r.master_key_text);
  EncryptBuffer(plain, enciphered, static_cast<std::uint32_t>(r.key_text.size()), padded_length, master, pad_length,
                trace, 1000);
  WipeBytes(plain.data(), plain.size());
  WipeBytes(master.data(), master.size());

  const LocalTime now = clock.Now();
  const std::string date = FormatDate(now);
  const std::string time = FormatTime(now);
  HeaderFields fields;
  fields.crc = "777";
  fields.version = kVersionText;
  fields.type = kVexoType;
  fields.pad_length = static_cast<int>(pad_length);
  fields.nickname = r.previous_nickname;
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
  // no link can redirect, and renamed into place only when whole. Anything
  // at the path (a dangling link, a folder) is replaced only when allowed.
  struct stat existing {};
  const bool taken = r.replace == Replace::kNever && lstat(path.c_str(), &existing) == 0;
  PendingFile out;
  if (taken || out.Create(path) != PendingResult::kOk) return KeySaveResult::kCannotCreate;
  if (WriteAll(out.fd(), header.data(), header.size()) != header.size()) return KeySaveResult::kHeaderNotWritten;
  const bool written = WriteAll(out.fd(), enciphered.data(), padded_length) == padded_length;
  if (!written || out.Commit(r.replace) != PendingResult::kOk) return KeySaveResult::kPayloadNotWritten;
  return KeySaveResult::kSaved;
}

KeyLoadResult LoadKey(std::string_view folder, std::string_view file_name, std::string_view master_key_text,
                      std::string& key_out) {
  if (!IsBareFileName(file_name)) return KeyLoadResult::kNotBareName;
  if (folder.empty()) return KeyLoadResult::kCannotOpen;
  std::array<std::uint8_t, kKeyFileReadLimit> bytes{};
  std::size_t length = 0;
  KeyLoadResult result = ReadKeyFileBytes(KeyFilePath(folder, file_name), bytes, length);
  if (result == KeyLoadResult::kLoaded)
    result = DecipherKeyFile(std::span<const std::uint8_t>(bytes.data(), length), master_key_text, key_out);
  WipeBytes(bytes.data(), bytes.size());
  return result;
}

std::vector<std::string> ListKeys(std::string_view folder) {
  std::vector<std::string> names;
  const std::string path(folder);
  if (DIR* dir = path.empty() ? nullptr : opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (IsDirectoryEntry(dir, *entry) || IsPendingTemporaryName(entry->d_name)) continue;
      FixedText<1000> name;
      if (!name.Assign(entry->d_name)) continue;
      StripSuffix(name, ".key");
      names.push_back(name.str());
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end(), ListOrder);
  return names;
}

KeyDeleteResult DeleteKey(std::string_view folder, std::string_view file_name) {
  if (!IsBareFileName(file_name)) return KeyDeleteResult::kNotBareName;
  if (folder.empty()) return KeyDeleteResult::kFailed;
  return unlink(KeyFilePath(folder, file_name).c_str()) == 0 ? KeyDeleteResult::kDeleted : KeyDeleteResult::kFailed;
}

// ---------------------------------------------------------------- the folder

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kKeyFileMode = 0600;

// Only the permission bits count: others' access is what is taken away.
bool WiderThan(mode_t mode, mode_t allowed) { return (mode & 0777 & ~allowed) != 0; }

bool ChangeToOwnerOnly(int folder_fd, const char* name, const struct stat& st) {
  // Opened without following a link and checked to be the file just seen;
  // a file its owner cannot read is changed by name instead, which no one
  // else can swap in a folder that is the owner's alone.
  const UniqueFd fd(openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.valid()) {
    struct stat opened {};
    if (fstat(fd.get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) return false;
    return fchmod(fd.get(), kKeyFileMode) == 0;
  }
  return fchmodat(folder_fd, name, kKeyFileMode, 0) == 0;
}

// What became of one entry of the keys folder.
enum class Tightening { kNothing, kTightened, kRefused };

// Makes one entry of the open keys folder owner-only when it is a regular
// file of the user's own that others may use. A link is never followed.
// A regular file that will not load for want of ownership is kRefused, with
// the reason in *why and its owner in *owner.
Tightening TightenKeyFile(int folder_fd, const char* name, KeyLoadResult* why, unsigned* owner) {
  struct stat st {};
  if (fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return Tightening::kNothing;
  *owner = st.st_uid;
  const bool wide = WiderThan(st.st_mode, kKeyFileMode);
  const bool tightened = st.st_uid == geteuid() && wide && ChangeToOwnerOnly(folder_fd, name, st);
  if (tightened) st.st_mode = static_cast<mode_t>((st.st_mode & ~mode_t{0777}) | kKeyFileMode);
  *why = JudgeKeyFileOwnership(st);
  if (*why != KeyLoadResult::kLoaded) return Tightening::kRefused;
  return tightened ? Tightening::kTightened : Tightening::kNothing;
}

}  // namespace

KeysFolderCheck SecureKeysFolder(std::string_view folder) {
  KeysFolderCheck check;
  const OwnFolder own = OpenFolderForCheck(folder, check);
  if (own.state != OwnFolderState::kUsable) return check;
  if (WiderThan(own.st.st_mode, kFolderMode)) check.folder_tightened = fchmod(own.fd.get(), kFolderMode) == 0;

  ForEachEntry(own.fd.get(), [&](const char* name, unsigned char type) {
    if (type != DT_REG && type != DT_UNKNOWN) return;
    KeyLoadResult why = KeyLoadResult::kLoaded;
    unsigned owner = 0;
    switch (TightenKeyFile(own.fd.get(), name, &why, &owner)) {
      case Tightening::kTightened:
        check.files_tightened.emplace_back(name);
        break;
      case Tightening::kRefused:
        check.files_refused.push_back({name, why, owner});
        break;
      case Tightening::kNothing:
        break;
    }
  });
  std::sort(check.files_tightened.begin(), check.files_tightened.end(), ListOrder);
  std::sort(check.files_refused.begin(), check.files_refused.end(),
            [](const KeysFolderCheck::Refused& a, const KeysFolderCheck::Refused& b) {
              return ListOrder(a.name, b.name);
            });
  return check;
}

}  // namespace vexo
