#include "settings/Settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "base/FileHelpers.h"
#include "base/TextHelpers.h"

namespace vexo {

namespace {

// Read capacities of the flag files: most take 1000 bytes, these two 2000.
constexpr std::size_t kFlagCapacity = 1000;
constexpr std::size_t kWideFlagCapacity = 2000;

// Settings paths are usable only once start-up has formed them; an empty
// settings folder would otherwise turn every name into a path relative to
// wherever the process happens to run.
bool Usable(const SettingsRecord& s, std::string_view path) { return !s.settings_folder.empty() && !path.empty(); }

bool Exists(std::string_view path) { return FileExists(path, "") == 1; }

// The text rule: a file too long for the field is not taken and the field
// keeps its value, and so does a file that is not the user's own; any other
// failure reads as the empty text.
void TakeText(TextSpan field, std::string_view path) {
  if (!IsOwnSettingsFile(path)) return;
  FixedText<kSettingsTextCapacity> value;
  const ReadResult rc = ReadSettingsFile(value, path, "", kSettingsTextCapacity);
  if (rc == ReadResult::kPastCapacity) return;
  field.Clear();
  BoundedCopy(field, value.view(), static_cast<long>(kSettingsTextCapacity));
}

// The content of a flag file, empty when it cannot be read. A file longer
// than the capacity is refused by the reader, never read past the buffer.
FixedText<kWideFlagCapacity> ReadFlagText(std::string_view path, std::size_t capacity) {
  FixedText<kWideFlagCapacity> text;
  if (IsOwnSettingsFile(path)) (void)ReadSettingsFile(text, path, "", capacity);  // a failure leaves it empty
  return text;
}

void LoadFlag(const SettingsRecord& s, std::int32_t& field, std::string_view path, std::size_t capacity) {
  if (!Usable(s, path) || !Exists(path) || !IsOwnSettingsFile(path)) return;
  field = ParseFlag(ReadFlagText(path, capacity).view());
}

std::string BrowsePath(const SettingsRecord& s, BrowseFile which) {
  std::string path = s.settings_folder.str();
  path += which == BrowseFile::kOriginalFolder ? kBrowseDirectoryFile : kBrowseDirectory2File;
  return path;
}

}  // namespace

// ------------------------------------------------------------ whose they are

namespace {

// Write permission for group or others.
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

bool Own(const struct stat& st) { return st.st_uid == geteuid(); }
bool OthersMayWrite(const struct stat& st) { return (st.st_mode & kOthersWrite) != 0; }

// Takes group and others' write permission from the regular file `name` of
// the open folder, seen as `st`; opened without following a link and
// checked to be that file.
bool TakeOthersWrite(int folder_fd, const char* name, const struct stat& st) {
  const UniqueFd fd(openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const mode_t narrower = static_cast<mode_t>(st.st_mode & 07777 & ~kOthersWrite);
  if (!fd.valid()) return fchmodat(folder_fd, name, narrower, 0) == 0;
  struct stat opened {};
  if (fstat(fd.get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) return false;
  return fchmod(fd.get(), narrower) == 0;
}

// One entry of the open settings folder: tightened, refused, or neither.
void CheckEntry(int folder_fd, const char* name, SettingsFolderCheck& check) {
  struct stat st {};
  if (fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    // Read through, so judged by what it leads to; never changed.
    struct stat target {};
    if (fstatat(folder_fd, name, &target, 0) == 0 && S_ISREG(target.st_mode) &&
        (!Own(target) || OthersMayWrite(target)))
      check.files_refused.push_back({name, static_cast<unsigned>(target.st_uid)});
    return;
  }
  if (!S_ISREG(st.st_mode)) return;
  if (!Own(st)) {
    check.files_refused.push_back({name, static_cast<unsigned>(st.st_uid)});
  } else if (OthersMayWrite(st)) {
    if (TakeOthersWrite(folder_fd, name, st))
      check.files_tightened.emplace_back(name);
    else
      check.files_refused.push_back({name, static_cast<unsigned>(st.st_uid)});
  }
}

}  // namespace

SettingsFolderCheck SecureSettingsFolder(std::string_view folder) {
  SettingsFolderCheck check;
  const OwnFolder own = OpenFolderForCheck(folder, check);
  if (own.state != OwnFolderState::kUsable) return check;
  if (OthersMayWrite(own.st))
    check.folder_tightened =
        fchmod(own.fd.get(), static_cast<mode_t>(own.st.st_mode & 07777 & ~kOthersWrite)) == 0;

  ForEachEntry(own.fd.get(), [&](const char* name, unsigned char type) {
    if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) return;
    CheckEntry(own.fd.get(), name, check);
  });
  std::sort(check.files_tightened.begin(), check.files_tightened.end());
  std::sort(check.files_refused.begin(), check.files_refused.end(),
            [](const SettingsFolderCheck::Refused& a, const SettingsFolderCheck::Refused& b) {
              return a.name < b.name;
            });
  return check;
}

bool IsOwnSettingsFile(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return true;
  struct stat st {};
  if (stat(std::string(path).c_str(), &st) != 0) return true;
  return Own(st) && !OthersMayWrite(st);
}

// ------------------------------------------------------------------ values

std::int32_t ParseFlag(std::string_view text) {
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (i < text.size() && space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value <= kMax) value = value * 10 + (text[i] - '0');
  }
  if (negative) return value > kMax ? std::numeric_limits<std::int32_t>::min() : static_cast<std::int32_t>(-value);
  return value > kMax ? static_cast<std::int32_t>(kMax) : static_cast<std::int32_t>(value);
}

void LoadProcessCmdPref(SettingsRecord& s) {
  LoadFlag(s, s.process_cmd_pref, s.process_cmd_pref_path.view(), kFlagCapacity);
}

void LoadEmailPref(SettingsRecord& s) { LoadFlag(s, s.email_pref, s.email_pref_path.view(), kFlagCapacity); }

void LoadA1CmdTexts(SettingsRecord& s) {
  for (auto [field, path] : {std::pair{s.a1_cmd_base.span(), s.a1_cmd_base_path.view()},
                             std::pair{s.a1_cmd_switches.span(), s.a1_cmd_switches_path.view()}}) {
    if (!Usable(s, path)) continue;
    if (Exists(path))
      TakeText(field, path);
    else
      field.Clear();
  }
}

void LoadEma1Diagnostic(SettingsRecord& s) {
  LoadFlag(s, s.ema1_diagnostic, s.ema1_diagnostic_path.view(), kWideFlagCapacity);
}

void LoadBrowseDirectories(SettingsRecord& s) {
  if (s.settings_folder.empty()) return;
  // A first Browse opens in the user's home folder, where the user's files
  // are; the base folder holds the program's own. Without an absolute HOME,
  // the base folder.
  std::string initial = s.base_folder.str();
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    initial = home;
    if (initial.back() != '/') initial += '/';
  }
  initial += kAllFilesPattern;
  for (BrowseFile which : {BrowseFile::kOriginalFolder, BrowseFile::kResultingFolder}) {
    const std::string path = BrowsePath(s, which);
    if (Exists(path))
      ReadBrowseFile(s, which);
    else
      (void)WriteSettingsFile(initial, path, "");  // not made: the next run tries again
  }
}

void LoadNotepad(SettingsRecord& s) {
  const std::string_view path = s.notepad_path.view();
  if (!Usable(s, path)) return;
  if (Exists(path)) {
    if (!IsOwnSettingsFile(path)) return;
    // Exactly "1": a line break after it already selects the Text Browser.
    s.use_notepad = ReadFlagText(path, kWideFlagCapacity) == "1" ? 1 : 0;
  } else {
    (void)WriteSettingsFile("1", path, "");  // not made: the flag holds for this run
    s.use_notepad = 1;
  }
}

void LoadSimpleWindow(SettingsRecord& s) {
  LoadFlag(s, s.use_simple_window, s.simple_window_path.view(), kFlagCapacity);
}

WriteResult SetFlag(SettingsRecord& s, Flag flag, bool on) {
  // Each flag's field and file, in the order of Flag.
  struct FlagPlace {
    std::int32_t SettingsRecord::*field;
    FixedText<1000> SettingsRecord::*path;
  };
  static constexpr FlagPlace kPlaces[] = {
      {&SettingsRecord::process_cmd_pref, &SettingsRecord::process_cmd_pref_path},
      {&SettingsRecord::email_pref, &SettingsRecord::email_pref_path},
      {&SettingsRecord::ema1_diagnostic, &SettingsRecord::ema1_diagnostic_path},
      {&SettingsRecord::use_notepad, &SettingsRecord::notepad_path},
      {&SettingsRecord::use_simple_window, &SettingsRecord::simple_window_path},
  };
  const FlagPlace& place = kPlaces[static_cast<std::size_t>(flag)];
  s.*place.field = on ? 1 : 0;
  const std::string_view path = (s.*place.path).view();
  if (!Usable(s, path)) return WriteResult::kCannotOpen;
  return WriteSettingsFile(on ? "1" : "0", path, "");
}

WriteResult SaveText(SettingsRecord& s, TextSetting setting, std::string_view text) {
  std::string_view path;
  switch (setting) {
    case TextSetting::kAlternateEmailCmdBase:
      path = s.alternate_email_cmd_base_path.view();
      break;
    case TextSetting::kAlternateEmailCmdSwitches:
      path = s.alternate_email_cmd_switches_path.view();
      break;
    case TextSetting::kA1CmdBase:
      BoundedCopy(s.a1_cmd_base, text, static_cast<long>(kSettingsTextCapacity));
      path = s.a1_cmd_base_path.view();
      break;
    case TextSetting::kA1CmdSwitches:
      BoundedCopy(s.a1_cmd_switches, text, static_cast<long>(kSettingsTextCapacity));
      path = s.a1_cmd_switches_path.view();
      break;
  }
  if (!Usable(s, path)) return WriteResult::kCannotOpen;
  return WriteSettingsFile(text, path, "");
}

EmailClientPair ReadEmailClientPair(const SettingsRecord& s) {
  EmailClientPair pair;
  for (auto [field, path] : {std::pair{pair.base.span(), s.alternate_email_cmd_base_path.view()},
                             std::pair{pair.switches.span(), s.alternate_email_cmd_switches_path.view()}}) {
    // A failure leaves the field empty, which is what the reader wants.
    if (Usable(s, path) && IsOwnSettingsFile(path)) (void)ReadSettingsFile(field, path, "", kSettingsTextCapacity);
  }
  return pair;
}

void ReadBrowseFile(SettingsRecord& s, BrowseFile which) {
  if (s.settings_folder.empty()) return;
  TakeText(which == BrowseFile::kOriginalFolder ? s.browse_directory.span() : s.browse_directory2.span(),
           BrowsePath(s, which));
}

WriteResult SaveBrowseFolder(const SettingsRecord& s, BrowseFile which, std::string_view folder) {
  if (s.settings_folder.empty()) return WriteResult::kCannotOpen;
  std::string text(folder);
  text += kAllFilesPattern;
  return WriteSettingsFile(text, BrowsePath(s, which), "");
}

}  // namespace vexo
