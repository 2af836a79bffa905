/*
 * Starts the program that mails the RESULTING file. SendEmail checks that the file is named and
 * exists, and in decrypt mode asks before sending it. It then either hands the file to xdg-email
 * or goes through SendThroughClient, which builds a command from the e-mail client settings. Both
 * paths start the program through StartMailProgram. With a MailWatch, the started program and the
 * words for a later failure box are left there for the caller; without one, the program is spawned
 * detached.
 */
#include "app/Email.h"

#include "actions/SafeCommand.h"
#include "actions/Templates.h"
#include "base/FileHelpers.h"
#include "base/Translate.h"
#include "platform/Process.h"
#include "settings/Settings.h"

namespace vexo {

std::string EmailClientCannotStartText(std::string_view command) {
  // TRANSLATORS: %s is the e-mail client's command, on a line of its own
  // (\r\n is the line break); 'Settings' is the name of a dialog.
  return Fill(_("%s\r\nCould Not Be Started. Please Check The Email Client Command In The 'Settings' Dialog."),
              {command});
}

std::string AttachmentDisplayName(std::string_view path) {
  // `i` runs from size-1 down to 1, so a '/' at index 0 is never a separator. "/tmp/a.vxo" gives
  // "a.vxo", "/a.vxo" comes back whole, and "dir/" gives an empty name.
  for (std::size_t i = path.size(); i-- > 1;) {
    if (path[i] == '/') return std::string(path.substr(i + 1));
  }
  return std::string(path);
}

MailHandOff DesktopMailHandOff(std::string_view path) {
  return MailHandOff{"xdg-email", {"--attach", std::string(path)}, AttachmentDisplayName(path)};
}

namespace {

// Starts the program, watched when the caller asked for a watch; false when
// it could not be started.
bool StartMailProgram(const std::string& program, const std::vector<std::string>& args, MailWatch* watch,
                      std::string_view name, std::string_view failed_caption) {
  // Without a watch, success is whatever SpawnDetached reports.
  if (!watch) return SpawnDetached(program, args);
  watch->program = WatchedProgram::Start(program, args);
  // The name and caption are set even when the start fails, and the caption is translated now so a
  // later box is in the user's language.
  watch->name = std::string(name);
  watch->caption = std::string(Tr(failed_caption));
  // Success means WatchedProgram::Start returned a program.
  return watch->program != nullptr;
}

ActionResult SendThroughClient(ProgramState& state, UserPrompt& prompt, MailWatch* watch) {
  EmailClientPair client = ReadEmailClientPair(state);
  // Both the command and the switches must be set; either one empty counts as not designated.
  if (client.base.empty() || client.switches.empty()) {
    prompt.MessageBox(Tr(kEmailClientNotDesignatedText), Tr(kEmailClientNotDesignatedCaption), BoxStyle::kOk);
    return ActionResult::kNotDesignated;
  }
  const std::string_view original = state.original_path.view();
  const std::string_view resulting = state.resulting_path.view();
  // The command is used as read; only the switches are trimmed.
  FixedText<kCommandCapacity> switches_template(client.switches.view());
  TrimLeadingSpaces(switches_template);
  TrimTrailingSpaces(switches_template);

  // The expanded switches are joined to the command after one space. If the expansion or the join
  // overflows kCommandCapacity, the too-long box is shown.
  FixedText<kCommandCapacity> switches(switches_template.view());
  FixedText<kCommandCapacity> plain_line(client.base.view());
  if (ExpandSwitches(switches, original, resulting) != TemplateResult::kOk || !plain_line.Append(" ") ||
      !plain_line.Append(switches.view())) {
    prompt.MessageBox(Tr(kCommandTooLongText), Tr(kCommandTooLongCaption), BoxStyle::kOkExclamation);
    return ActionResult::kTooLong;
  }

  // This refusal comes before anything is built or started.
  if (DirectRunEvaluatesPaths(client.base.view(), switches_template.view(), original, resulting)) {
    prompt.MessageBox(Tr(kSecondShellText), Tr(kUnquotableCaption), BoxStyle::kOkExclamation);
    return ActionResult::kUnquotable;
  }
  // The run is made from the trimmed template and both paths, not from the expanded `switches`
  // above.
  const DirectRun run = MakeDirectRun(client.base.view(), switches_template.view(), original, resulting);
  // With ema1_diagnostic at 1, the assembled run is shown before the program starts.
  if (state.ema1_diagnostic == 1)
    prompt.MessageBox(ShowDirectRun(client.base.view(), run), Tr(kFinalAssembledCaption), BoxStyle::kOk);
  if (!StartMailProgram(run.program, run.args, watch, client.base.view(), kEmailClientFailedCaption)) {
    prompt.MessageBox(EmailClientCannotStartText(client.base.view()), Tr(kEmailClientCannotStartCaption),
                      BoxStyle::kOkExclamation);
    return ActionResult::kCannotStart;
  }
  return ActionResult::kStarted;
}

}  // namespace

ActionResult SendEmail(ProgramState& state, UserPrompt& prompt, MailWatch* watch) {
  const std::string_view path = state.resulting_path.view();
  if (path.empty()) {
    prompt.MessageBox(Tr(kNoAttachmentText), Tr(kNoAttachmentCaption), BoxStyle::kOk);
    return ActionResult::kNoFile;
  }
  // Any FileExists result other than 1 counts as missing, and the box's text is the path itself.
  if (FileExists(path, "") != 1) {
    prompt.MessageBox(path, Tr(kFileDoesNotExistCaption), BoxStyle::kOk);
    return ActionResult::kFileMissing;
  }
  // Any answer but Yes returns kDeclined before a program is chosen.
  if (state.mode == kDecryptMode && prompt.Show(PromptId::kSendUnprotected, Tr(kSendUnprotectedText),
                                                 Tr(kSendUnprotectedCaption),
                                                 BoxStyle::kYesNoExclamationDefaultNo) != BoxResult::kYes)
    return ActionResult::kDeclined;
  // Any nonzero email_pref uses the configured client, which has its own refusals.
  if (state.email_pref != 0) return SendThroughClient(state, prompt, watch);

  const MailHandOff handoff = DesktopMailHandOff(path);
  if (!StartMailProgram(handoff.program, handoff.args, watch, handoff.program, kMailProgramFailedCaption)) {
    prompt.MessageBox(Tr(kMailProgramMissingText), Tr(kMailProgramMissingCaption), BoxStyle::kOkExclamation);
    return ActionResult::kCannotStart;
  }
  return ActionResult::kStarted;
}

}  // namespace vexo
