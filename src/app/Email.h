// Sending the RESULTING file as an e-mail attachment: through the desktop's
// mail program (xdg-email) or through the configured e-mail client command.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/Action1.h"
#include "app/ProgramState.h"
#include "base/Translate.h"
#include "base/UserPrompt.h"
#include "platform/Process.h"

namespace vexo {

// The words of the Email button's boxes: English, marked for the catalogue
// and shown as Tr(kNoAttachmentText).
inline constexpr std::string_view kNoAttachmentText =
    // TRANSLATORS: \r\n ends each line of the box; Edit 2 is the second file
    // field of the main window.
    N_("In order to send a file as an email attachement,\r\n"
       "you must first encrypt a file so that the encrypted\r\n"
       "version of the file is showing in Edit 2, the lower\r\n"
       "edit box, also known as RESULTING FILE\r\n");
inline constexpr std::string_view kNoAttachmentCaption = N_("File To-Be-Attached Has Not Been Designated");
inline constexpr std::string_view kFileDoesNotExistCaption = N_("File Does Not Exist");
inline constexpr std::string_view kEmailClientNotDesignatedText = N_("Email Client Has Not Been Designated");
inline constexpr std::string_view kEmailClientNotDesignatedCaption =
    // TRANSLATORS: 'Settings' is the name of a dialog.
    N_("Please Visit The 'Settings' Dialog Box and Designate The Email Client (Command and Switches).");
inline constexpr std::string_view kMailProgramMissingText =
    // TRANSLATORS: xdg-email and xdg-utils are the names of a program and of its
    // package: keep them as they are. 'Use Email Client Below' is the name of a
    // choice in the Settings dialog.
    N_("xdg-email Could Not Be Started. Install xdg-utils, Or Choose 'Use Email Client Below' In The Settings "
       "Dialog.");
inline constexpr std::string_view kMailProgramMissingCaption = N_("Cannot Start The Mail Program");
// Asked first in decrypt mode: the file would leave without its protection.
inline constexpr std::string_view kSendUnprotectedText =
    N_("The RESULTING File Is The DECRYPTED File. It Will Be Sent Unprotected. Send It Anyway?");
inline constexpr std::string_view kSendUnprotectedCaption = N_("Send The Decrypted File?");
// The mail program or the e-mail client started but ended in failure.
inline constexpr std::string_view kMailProgramFailedCaption = N_("The Mail Program Failed");
inline constexpr std::string_view kEmailClientFailedCaption = N_("The Email Client Failed");
// The e-mail client named in Settings could not be started.
inline constexpr std::string_view kEmailClientCannotStartCaption = N_("Cannot Start The Email Client");
// The command on a line of its own, then why; in the user's language.
std::string EmailClientCannotStartText(std::string_view command);

// The name a mail program would show for the attachment: the part after the
// last '/', looked for from the last byte down to the second; the whole
// path when there is none there.
std::string AttachmentDisplayName(std::string_view path);

// What is handed to the desktop's mail program for one attachment.
struct MailHandOff {
  std::string program;            // "xdg-email"
  std::vector<std::string> args;  // "--attach", the path
  std::string display_name;       // kept for the record; xdg-email takes none
};
MailHandOff DesktopMailHandOff(std::string_view path);

// The Email button: refuses when no RESULTING file is named or it does not
// exist; then, by email_pref, hands the file to xdg-email (0) or starts the
// e-mail client command from its settings files with the expanded switches
// (anything else), showing the command line first when ema1_diagnostic is 1.
// In decrypt mode the user is asked first (kSendUnprotected, No by
// default); No sends nothing. A program that cannot be started is reported.
// With `watch`, the program is started as a watched child and handed back
// there, so that the caller can tell the user when it ends in failure
// (with `watched_caption` for that box); without, it is left to run.
struct MailWatch {
  std::unique_ptr<WatchedProgram> program;
  std::string name;     // as the user knows it: "xdg-email", or the client command
  std::string caption;  // of the box when it ends in failure, in the user's language
};
[[nodiscard]] ActionResult SendEmail(ProgramState& state, UserPrompt& prompt, MailWatch* watch = nullptr);

}  // namespace vexo
