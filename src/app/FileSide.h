// The main window's file side: the mode, the ORIGINAL and RESULTING files,
// browsing for them, the same-folder box, and opening a decrypted file. All
// the logic lives here; the window only moves its members to its controls
// and back through FileSideView.
//
// The handlers share their names with the main window's members; the window
// calls them qualified (vexo::OnBrowseForFile(...)).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/ProgramState.h"
#include "app/RequestCycle.h"
#include "base/Translate.h"
#include "base/UserPrompt.h"
#include "platform/Process.h"

namespace vexo {

// What the file side needs of the main window.
class FileSideView {
 public:
  virtual ~FileSideView() = default;
  // The window's exchanged members: m_original, m_resulting, m_sameFolder.
  virtual std::string& Original() = 0;
  virtual std::string& Resulting() = 0;
  virtual int& SameFolder() = 0;
  // Members to controls (all of them) and controls to members.
  virtual void Refresh() = 0;
  virtual void Transfer() = 0;
  // The texts of the Now button and the two group boxes for `mode`.
  virtual void SetModeTexts(int mode) = 0;
};

// Message texts and captions of the file side: marked English, translated
// where they are shown (Tr).
inline constexpr std::string_view kNoOriginalForFolderText =
    // TRANSLATORS: \r\n is a line break, \r\n\r\n a paragraph break; 'ORIGINAL'
    // and 'RESULTING' are the names of the main window's two file boxes.
    N_("You Must Enter Or Browse-For The 'ORIGINAL' File Before\r\n"
       "Entering Or Browsing-For The 'RESULTING' File.\r\n\r\n"
       "'ORIGINAL' File Is The Top Edit Box.\r\n\r\n"
       "'RESULTING' File Is The Bottom Edit Box.");
// TRANSLATORS: the box is the check box that puts RESULTING in the ORIGINAL file's folder.
inline constexpr std::string_view kSameFolderTooEarlyText = N_("Select Your 'ORIGINAL' File Before Checking This Box");
inline constexpr std::string_view kSameFolderTooEarlyCaption = N_("User Sequence Error");
inline constexpr std::string_view kRunDecryptedInEncryptModeText =
    // TRANSLATORS: 'Run Decrypted File' is the name of a button of the main window.
    N_("The 'Run Decrypted File' Feature Is Only Available In The 'Decryption' Mode");
inline constexpr std::string_view kRunDecryptedOnEncryptedText =
    // TRANSLATORS: 'Run Decrypted File' is the name of a button of the main window.
    N_("The 'Run Decrypted File' Feature Is Not Available For Encrypted Files");
inline constexpr std::string_view kErrorCaption = N_("Error");

// The RESULTING file that follows from the ORIGINAL one. Encrypt mode (1):
// ".vxo" appended to the path and the name. Decrypt mode: when the path ends
// in ".vxo" in any case, the last four characters cut off the path and off
// the name (each only when longer than four characters); otherwise both
// unchanged.
struct ResultingNames {
  std::string path;
  std::string name;
};
ResultingNames DeriveResulting(int mode, std::string_view original_path, std::string_view original_name);
// RESULTING's path for a job of this kind on `original_path`, as the window
// derives it.
std::string ResultingPathFor(JobCode job, std::string_view original_path);

// The handlers, in the order of the window's controls.
void OnModeToggle(ProgramState& state, FileSideView& view);
void OnBrowseForFile(ProgramState& state, UserPrompt& prompt, FileChooser& chooser, FileSideView& view);
void OnBrowseForFolder(ProgramState& state, UserPrompt& prompt, FileChooser& chooser, FileSideView& view);
void OnSameFolder(ProgramState& state, UserPrompt& prompt, FileSideView& view);
// The user edited the ORIGINAL or the RESULTING field. A path longer than
// its field (1000 bytes) is refused: the field keeps its previous path and
// the control shows it again. While the user types, no box is shown: in
// decrypt mode every partial name would otherwise name its own RESULTING.
void OnChangeOriginal(ProgramState& state, FileSideView& view);
void OnChangeResulting(ProgramState& state, FileSideView& view);
// The user has stopped editing the ORIGINAL field (Enter, or the focus left
// it): in decrypt mode the same-file message when both paths name one file.
// True when the message was shown.
bool OnOriginalEditingFinished(const ProgramState& state, UserPrompt& prompt);

// A file dropped on the window: the mode follows the file (decrypt for a
// name ending in ".vxo" in any case, else encrypt; a change of mode forgets
// both files as the mode button does), then the file is the ORIGINAL as if
// chosen with Browse For File, without its size checks (the request makes
// them). False, with nothing changed, for a path longer than the field.
bool OnDropFile(ProgramState& state, UserPrompt& prompt, FileSideView& view, const std::string& path);
// Opens resulting_path with the program associated with its type; refused
// in encrypt mode and for a .vxo file; nothing at all when it is empty. An
// opener that cannot be started is told (kOpenerFailedCaption). With
// `watch`, the opener is started as a watched child and handed back there,
// so the caller can tell the user when it ends in failure.
// Marked English (Tr where shown); the opener's name is a program's, never translated.
inline constexpr std::string_view kOpenerFailedCaption = N_("Cannot Open The Decrypted File");
inline constexpr std::string_view kOpenerProgram = "xdg-open";
void OnRunDecryptedFile(const ProgramState& state, UserPrompt& prompt,
                        std::unique_ptr<WatchedProgram>* watch = nullptr);

}  // namespace vexo
