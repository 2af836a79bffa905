#include "settings/Settings.h"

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
// keeps its value; any other failure reads as the empty text.
void TakeText(TextSpan field, std::string_view path) {
  FixedText<kSettingsTextCapacity> value;
  const int rc = ReadSettingsFile(value, path, "", kSettingsTextCapacity);
  if (rc == kReadPastCapacity) return;
  field.Clear();
  BoundedCopy(field, value.view(), static_cast<long>(kSettingsTextCapacity));
}

// The content of a flag file, empty when it cannot be read. A file longer
// than the capacity is refused by the reader, never read past the buffer.
FixedText<kWideFlagCapacity> ReadFlagText(std::string_view path, std::size_t capacity) {
  FixedText<kWideFlagCapacity> text;
  ReadSettingsFile(text, path, "", capacity);
  return text;
}

void LoadFlag(const SettingsRecord& s, std::int32_t& field, std::string_view path, std::size_t capacity) {
  if (!Usable(s, path) || !Exists(path)) return;
  field = ParseFlag(ReadFlagText(path, capacity).view());
}

std::string BrowsePath(const SettingsRecord& s, BrowseFile which) {
  std::string path = s.settings_folder.str();
  path += which == BrowseFile::kOriginalFolder ? kBrowseDirectoryFile : kBrowseDirectory2File;
  return path;
}

}  // namespace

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
      WriteSettingsFile(initial, path, "");
  }
}

void LoadNotepad(SettingsRecord& s) {
  const std::string_view path = s.notepad_path.view();
  if (!Usable(s, path)) return;
  if (Exists(path)) {
    // Exactly "1": a line break after it already selects the Text Browser.
    s.use_notepad = ReadFlagText(path, kWideFlagCapacity) == "1" ? 1 : 0;
  } else {
    WriteSettingsFile("1", path, "");
    s.use_notepad = 1;
  }
}

int SetFlag(SettingsRecord& s, Flag flag, bool on) {
  std::int32_t* field = nullptr;
  std::string_view path;
  switch (flag) {
    case Flag::kProcessCmdPref:
      field = &s.process_cmd_pref;
      path = s.process_cmd_pref_path.view();
      break;
    case Flag::kEmailPref:
      field = &s.email_pref;
      path = s.email_pref_path.view();
      break;
    case Flag::kEma1Diagnostic:
      field = &s.ema1_diagnostic;
      path = s.ema1_diagnostic_path.view();
      break;
    case Flag::kUseNotepad:
      field = &s.use_notepad;
      path = s.notepad_path.view();
      break;
  }
  *field = on ? 1 : 0;
  if (!Usable(s, path)) return kReadCannotOpen;
  return WriteSettingsFile(on ? "1" : "0", path, "");
}

int SaveText(SettingsRecord& s, TextSetting setting, std::string_view text) {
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
  if (!Usable(s, path)) return kReadCannotOpen;
  return WriteSettingsFile(text, path, "");
}

EmailClientPair ReadEmailClientPair(const SettingsRecord& s) {
  EmailClientPair pair;
  if (Usable(s, s.alternate_email_cmd_base_path.view()))
    ReadSettingsFile(pair.base, s.alternate_email_cmd_base_path.view(), "", kSettingsTextCapacity);
  if (Usable(s, s.alternate_email_cmd_switches_path.view()))
    ReadSettingsFile(pair.switches, s.alternate_email_cmd_switches_path.view(), "", kSettingsTextCapacity);
  return pair;
}

void ReadBrowseFile(SettingsRecord& s, BrowseFile which) {
  if (s.settings_folder.empty()) return;
  TakeText(which == BrowseFile::kOriginalFolder ? s.browse_directory.span() : s.browse_directory2.span(),
           BrowsePath(s, which));
}

int SaveBrowseFolder(const SettingsRecord& s, BrowseFile which, std::string_view folder) {
  if (s.settings_folder.empty()) return kReadCannotOpen;
  std::string text(folder);
  text += kAllFilesPattern;
  return WriteSettingsFile(text, BrowsePath(s, which), "");
}

}  // namespace vexo
