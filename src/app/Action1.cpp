#include "app/Action1.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "actions/SafeCommand.h"
#include "actions/Templates.h"
#include "base/FileHelpers.h"
#include "base/Translate.h"
#include "platform/Process.h"

namespace vexo {

namespace {

ActionResult TooLong(UserPrompt& prompt) {
  prompt.MessageBox(Tr(kCommandTooLongText), Tr(kCommandTooLongCaption), BoxStyle::kOkExclamation);
  return ActionResult::kTooLong;
}

// process_cmd.cmd holds exactly the line afterwards, or nothing is run: a
// stale file that cannot be removed, or a line written only in part, would
// let the shell read something other than what was assembled.
ActionResult RunThroughBatchFile(const ProgramState& state, const std::string& line) {
  const std::string path = state.process_cmd_path.str();
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return ActionResult::kBatchNotWritten;
  if (AppendText(path, line) != static_cast<int>(line.size())) return ActionResult::kBatchNotWritten;
  // dash where it exists: a plain POSIX shell, with none of bash's places
  // that evaluate text again should one have been missed.
  const char* shell = access("/bin/dash", X_OK) == 0 ? "/bin/dash" : "/bin/sh";
  return SpawnDetached(shell, {path}) ? ActionResult::kStarted : ActionResult::kCannotStart;
}

ActionResult SecondShell(UserPrompt& prompt) {
  prompt.MessageBox(Tr(kSecondShellText), Tr(kUnquotableCaption), BoxStyle::kOkExclamation);
  return ActionResult::kUnquotable;
}

}  // namespace

ActionResult RunAction1(ProgramState& state, UserPrompt& prompt) {
  if (state.a1_cmd_base.empty()) {
    prompt.MessageBox(Tr(kAction1NotDesignatedText), Tr(kAction1NotDesignatedCaption), BoxStyle::kOk);
    return ActionResult::kNotDesignated;
  }
  // Both fields hold at most kCommandCapacity bytes, so the copies fit.
  FixedText<kCommandCapacity> command(state.a1_cmd_base.view());
  TrimLeadingSpaces(command);
  TrimTrailingSpaces(command);
  FixedText<kCommandCapacity> switches_template(state.a1_cmd_switches.view());
  TrimLeadingSpaces(switches_template);
  TrimTrailingSpaces(switches_template);

  const std::string_view original = state.original_path.view();
  const std::string_view resulting = state.resulting_path.view();

  // The plain text, as the user would read it, is held to the limit too.
  FixedText<kCommandCapacity> switches(switches_template.view());
  if (ExpandSwitches(switches, original, resulting) != TemplateResult::kOk) return TooLong(prompt);
  FixedText<kCommandCapacity> plain_line(command.view());
  if (!plain_line.Append(" ") || !plain_line.Append(switches.view())) return TooLong(prompt);

  if (state.process_cmd_pref == 1) {
    std::string line;
    const ShellLineResult made = MakeShellLine(line, command.view(), switches_template.view(), original, resulting);
    if (made == ShellLineResult::kSecondShell) return SecondShell(prompt);
    if (made != ShellLineResult::kOk) {
      prompt.MessageBox(Tr(kUnquotableText), Tr(kUnquotableCaption), BoxStyle::kOkExclamation);
      return ActionResult::kUnquotable;
    }
    if (line.size() > static_cast<std::size_t>(kCommandCapacity)) return TooLong(prompt);
    if (state.ema1_diagnostic == 1) prompt.MessageBox(line, Tr(kFinalAssembledCaption), BoxStyle::kOk);
    return RunThroughBatchFile(state, line);
  }

  if (DirectRunEvaluatesPaths(command.view(), switches_template.view(), original, resulting))
    return SecondShell(prompt);
  const DirectRun run = MakeDirectRun(command.view(), switches_template.view(), original, resulting);
  if (state.ema1_diagnostic == 1)
    prompt.MessageBox(ShowDirectRun(command.view(), run), Tr(kFinalAssembledCaption), BoxStyle::kOk);
  return SpawnDetached(run.program, run.args) ? ActionResult::kStarted : ActionResult::kCannotStart;
}

}  // namespace vexo
