/*
 * Handlers for the main window's file side keep ProgramState's ORIGINAL and RESULTING fields in
 * step with the window's FileSideView members. Most handlers clear the status, change the state,
 * then copy it into the view and call Refresh; edit handlers call Transfer first to pull the typed
 * text in. A new ORIGINAL goes through DeriveFromOriginal, which rebuilds RESULTING with
 * DeriveResulting. In decrypt mode the handlers also warn when both paths name one file, and
 * reading a chosen file takes its header's nickname.
 */
#include "app/FileSide.h"

#include "container/FileHeader.h"
#include "base/FileHelpers.h"
#include "app/RequestCycle.h"
#include "app/WindowLines.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"
#include "platform/Process.h"
#include "settings/Settings.h"

namespace vexo {

namespace {

constexpr std::string_view kVxo = ".vxo";

bool Encrypting(const ProgramState& s) { return s.mode == kEncryptMode; }

// The folder part of a path with its '/', empty when there is none.
std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// A derived RESULTING path too long for its field empties the RESULTING side
// rather than leaving an older file named there.
void SetResulting(ProgramState& s, const ResultingNames& r) {
  s.resulting_path.Clear();
  s.resulting_name.Clear();
  if (r.path.size() > kPathCapacity || r.name.size() > kPathCapacity) return;
  s.resulting_path.Assign(r.path);
  s.resulting_name.Assign(r.name);
}

// The RESULTING side follows the ORIGINAL path just set.
void DeriveFromOriginal(ProgramState& s, FileSideView& view) {
  SetResulting(s, DeriveResulting(s.mode, s.original_path.view(), s.original_name.view()));
  view.Resulting() = s.resulting_path.str();
  view.Refresh();
}

// In decrypt mode the user is warned when both paths name one file.
bool WarnSameFile(const ProgramState& s, UserPrompt& prompt) {
  // Encrypt mode never warns. The result is true only when the box was shown, which
  // OnOriginalEditingFinished passes back.
  if (Encrypting(s) || !IsSameFile(s.original_path.view(), s.resulting_path.view())) return false;
  prompt.MessageBox(SameFileText(s.original_path.view(), s.resulting_path.view()), Tr(kSameFileCaption), BoxStyle::kOk);
  return true;
}

void FollowOriginal(ProgramState& s, UserPrompt& prompt, FileSideView& view) {
  // RESULTING is derived before the check, so the warning compares the path just derived rather
  // than the previous one.
  DeriveFromOriginal(s, view);
  WarnSameFile(s, prompt);
}

// The nickname recorded in the header of a file to decrypt; an unreadable
// header leaves it empty, without a message.
void ReadNickname(ProgramState& s, const std::string& path) {
  ParsedHeader header;
  // Cleared first, so a file whose header cannot be read never keeps the previous file's nickname.
  s.nickname_read.Clear();
  if (ReadFileHeader(path, header) == HeaderReadResult::kOk) s.nickname_read.Assign(header.nickname);
}

}  // namespace

ResultingNames DeriveResulting(int mode, std::string_view original_path, std::string_view original_name) {
  ResultingNames r{std::string(original_path), std::string(original_name)};
  if (mode == kEncryptMode) {
    r.path += kVxo;
    r.name += kVxo;
  } else if (EndsWithIgnoreCase(original_path, kVxo)) {
    // Only the path's ending is tested. A path that is exactly ".vxo" keeps its four characters
    // rather than becoming empty, and the name is cut only when it is itself longer than four.
    if (r.path.size() > kVxo.size()) r.path.resize(r.path.size() - kVxo.size());
    if (r.name.size() > kVxo.size()) r.name.resize(r.name.size() - kVxo.size());
  }
  return r;
}

std::string ResultingPathFor(JobCode job, std::string_view original_path) {
  FixedText<kPathCapacity> name;
  FileNameOfPath(name, original_path);
  // Any job other than kEncryptJob, kNoJob included, is derived as decrypt mode.
  return DeriveResulting(job == kEncryptJob ? kEncryptMode : kDecryptMode, original_path, name.view()).path;
}

void OnModeToggle(ProgramState& s, FileSideView& view) {
  s.SetStatus("");
  s.mode = Encrypting(s) ? kDecryptMode : kEncryptMode;
  // Switching mode forgets every path, including the one saved for the same-folder box, so nothing
  // derived for the other mode survives.
  view.Original().clear();
  view.Resulting().clear();
  view.Refresh();
  s.original_path.Clear();
  s.original_name.Clear();
  s.resulting_path.Clear();
  s.resulting_name.Clear();
  s.resulting_path_saved.Clear();
  view.SetModeTexts(s.mode);
}

void OnBrowseForFile(ProgramState& s, UserPrompt& prompt, FileChooser& chooser, FileSideView& view) {
  s.SetStatus("");
  ReadBrowseFile(s, BrowseFile::kOriginalFolder);
  const auto chosen = chooser.ChooseOpenFile(s.browse_directory.view());
  // A path longer than the field is refused whole: nothing changes.
  if (!chosen || chosen->size() > kPathCapacity) return;
  const std::string& path = *chosen;
  view.Original() = path;
  // When the chooser hands back its starting folder itself, no file is taken into the state.
  if (path == s.browse_directory.view()) return;
  view.Refresh();
  s.original_path.Assign(path);
  FileNameOfPath(s.original_name, path);

  // A refused file stays named on the ORIGINAL side; the request cycle
  // refuses the job later.
  if (FileLength64(path) > kFileLengthLimit) {
    prompt.MessageBox(path, Tr(kTooBigForProgramCaption), BoxStyle::kOkExclamation);
    return;
  }
  // Only encrypting checks the 32-bit limit. A file of 2000000501 bytes passes the first check
  // (not greater than the limit) but is refused here because it exceeds 2000000500.
  if (Encrypting(s) && FileLength(path) > kEncryptLengthLimit) {
    prompt.MessageBox(TooBigToEncryptText(), Tr(kTooBigToEncryptCaption), BoxStyle::kOkExclamation);
    return;
  }
  // Reached only when both size checks pass, so a refused file never changes the remembered
  // folder.
  SaveBrowseFolder(s, BrowseFile::kOriginalFolder, FolderOf(path));

  if (!Encrypting(s)) ReadNickname(s, path);
  FollowOriginal(s, prompt, view);
}

void OnBrowseForFolder(ProgramState& s, UserPrompt& prompt, FileChooser& chooser, FileSideView& view) {
  s.SetStatus("");
  // The same-folder box is cleared before anything else, even when the chooser is then cancelled.
  view.SameFolder() = 0;
  view.Refresh();
  ReadBrowseFile(s, BrowseFile::kResultingFolder);
  if (view.Original().empty()) {
    prompt.MessageBox(Tr(kNoOriginalForFolderText), Tr(kErrorCaption), BoxStyle::kOk);
    return;
  }
  const auto chosen = chooser.ChooseSaveFile(s.resulting_path.view());
  if (!chosen || chosen->size() > kPathCapacity) return;
  SaveBrowseFolder(s, BrowseFile::kResultingFolder, FolderOf(*chosen));
  view.Resulting() = *chosen;
  view.Refresh();
  s.resulting_path.Assign(*chosen);
}

void OnSameFolder(ProgramState& s, UserPrompt& prompt, FileSideView& view) {
  view.Transfer();
  if (s.original_path.empty() && s.resulting_path.empty()) {
    prompt.MessageBox(Tr(kSameFolderTooEarlyText), Tr(kSameFolderTooEarlyCaption), BoxStyle::kOk);
    view.SameFolder() = 0;
    view.Refresh();
    return;
  }
  if (view.SameFolder() != 0) {
    ReadBrowseFile(s, BrowseFile::kResultingFolder);
    const std::string_view pattern = s.browse_directory2.view();
    // Strips the all-files pattern from the remembered folder. For example, a 20-character pattern
    // whose trailing pattern is 3 characters keeps 17 characters, then RESULTING's name is
    // appended. A pattern no longer than kAllFilesPattern leaves just the name.
    const std::size_t keep = pattern.size() > kAllFilesPattern.size() ? pattern.size() - kAllFilesPattern.size() : 0;
    std::string path(pattern.substr(0, keep));
    path += s.resulting_name.view();
    // The current RESULTING is kept here so that unticking the box restores it in the else branch.
    s.resulting_path_saved.Assign(s.resulting_path.view());
    // Too long for the field: the RESULTING path stays as it was.
    s.resulting_path.Assign(path);
  } else {
    s.resulting_path.Assign(s.resulting_path_saved.view());
  }
  view.Resulting() = s.resulting_path.str();
  view.Refresh();
}

void OnChangeOriginal(ProgramState& s, FileSideView& view) {
  view.Transfer();
  // No box is shown; the field silently shows the kept path again.
  if (view.Original().size() > kPathCapacity) {
    view.Original() = s.original_path.str();
    view.Refresh();
    return;
  }
  s.original_path.Assign(view.Original());
  FileNameOfPath(s.original_name, s.original_path.view());
  DeriveFromOriginal(s, view);
}

bool OnOriginalEditingFinished(const ProgramState& s, UserPrompt& prompt) { return WarnSameFile(s, prompt); }

bool OnDropFile(ProgramState& s, UserPrompt& prompt, FileSideView& view, const std::string& path) {
  // Refused before any mode change, so a rejected drop leaves both files as they were.
  if (path.empty() || path.size() > kPathCapacity) return false;
  const int mode = EndsWithIgnoreCase(path, kVxo) ? kDecryptMode : kEncryptMode;
  // The toggle clears everything, so the dropped path is assigned only after it.
  if (s.mode != mode) OnModeToggle(s, view);
  s.SetStatus("");
  view.Original() = path;
  s.original_path.Assign(path);
  FileNameOfPath(s.original_name, path);
  if (!Encrypting(s)) ReadNickname(s, path);
  FollowOriginal(s, prompt, view);
  return true;
}

void OnChangeResulting(ProgramState& s, FileSideView& view) {
  view.Transfer();
  // When Assign refuses the edit, the control is given back the path kept in the state.
  if (!s.resulting_path.Assign(view.Resulting())) {
    view.Resulting() = s.resulting_path.str();
    view.Refresh();
  }
}

void OnRunDecryptedFile(const ProgramState& s, UserPrompt& prompt, std::unique_ptr<WatchedProgram>* watch) {
  if (Encrypting(s)) {
    prompt.MessageBox(Tr(kRunDecryptedInEncryptModeText), Tr(kErrorCaption), BoxStyle::kOkExclamation);
    return;
  }
  FixedText<3> tail;
  // Only the last three characters are compared, case-insensitively and without the dot.
  RightPart(tail, s.resulting_path.view(), 3, 3);
  if (EqualsIgnoreCase(tail.view(), "vxo")) {
    prompt.MessageBox(Tr(kRunDecryptedOnEncryptedText), Tr(kErrorCaption), BoxStyle::kOkExclamation);
    return;
  }
  // Reached only after both refusals, so an empty RESULTING in decrypt mode does nothing and shows
  // no box.
  if (s.resulting_path.empty()) return;
  bool started = false;
  if (watch) {
    *watch = OpenWatched(s.resulting_path.view());
    started = *watch != nullptr;
  } else {
    started = OpenWithAssociatedProgram(s.resulting_path.view());
  }
  if (!started) {
    // The text is the path, a blank line, then the opener's failure text with no exit status.
    prompt.MessageBox(s.resulting_path.str() + "\r\n\r\n" + ProgramFailureText(kOpenerProgram, std::nullopt),
                      Tr(kOpenerFailedCaption), BoxStyle::kOkExclamation);
  }
}

}  // namespace vexo
