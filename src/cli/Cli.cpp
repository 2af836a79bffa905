#include "cli/Cli.h"

#include <memory>
#include <ostream>
#include <vector>

#include "cli/CliClock.h"
#include "cli/CliCommand.h"
#include "cli/CliPrompt.h"
#include "cipher/BulkCipher.h"
#include "app/KeyHandlers.h"
#include "app/StartUp.h"
#include "base/FileHelpers.h"
#include "base/Translate.h"

namespace vexo {

namespace {

std::string Overview(const std::vector<std::unique_ptr<CliCommand>>& commands) {
  std::string text;
  // TRANSLATORS: COMMAND, OPTIONS and ARGUMENTS name what goes there; "vexo"
  // is the command and stays as it is.
  text.append(_("Usage: vexo COMMAND [OPTIONS] [ARGUMENTS]\n"));
  text += "\n";
  text.append(_("Encrypts and decrypts files from the terminal or a script, with the same\n"
                "keys, settings and file format as VexoSafe.\n"));
  text += "\n";
  text.append(_("Commands:\n"));
  for (const auto& c : commands) text.append("  ").append(Tr(c->Summary())).append("\n");
  text += "\n";
  // TRANSLATORS: "vexo", COMMAND --help and --version stay as they are (the
  // word COMMAND may be translated, the same in both lines); keep the column
  // where the descriptions start.
  text.append(_("  vexo COMMAND --help   what COMMAND does and takes\n"
                "  vexo --version        the version\n"));
  text += "\n";
  // TRANSLATORS: -k NICK and --key-stdin are options and stay as they are.
  text.append(_("Keys never go on the command line: -k NICK uses a saved key, --key-stdin\n"
                "reads one line from standard input, otherwise the key is asked for at the\n"
                "terminal (without echo). Nothing is ever asked when standard input is not a\n"
                "terminal.\n"));
  text += "\n";
  // TRANSLATORS: VEXOSAFE and XDG_DATA_HOME are environment variables; they
  // and the folder names stay as they are.
  text.append(_("Folders: the base folder VEXOSAFE (a '/' is added when missing; an empty one\n"
                "counts as unset; one over 300 bytes is refused), else\n"
                "~/.local/share/vexosafe/ ($XDG_DATA_HOME/vexosafe/), holds settings/, keys/\n"
                "and log/, shared with VexoSafe; they are created at the first use.\n"));
  text += "\n";
  // TRANSLATORS: The exit codes and the signal names stay as they are; keep
  // the columns (the second line of the last code starts under the text of
  // its first line).
  text.append(_("Exit codes:\n"
                "  0  success\n"
                "  1  a file failed: refused by a check, or its job did not complete\n"
                "  2  usage: the command line is wrong\n"
                "  3  wrong key, key not found, or no usable key\n"
                "  129, 130, 131, 143  stopped by SIGHUP, SIGINT, SIGQUIT or SIGTERM (no output\n"
                "                 left)\n"
                "With several files, each is tried and the worst code is returned.\n"));
  return text;
}

// A start-up notice: its terminal line, else its box as one line.
void Tell(Console& console, const StartUpNotice& notice) {
  if (!notice.line.empty()) {
    console.err() << "vexo: " << Printable(notice.line) << '\n';
    return;
  }
  CliPrompt prompt(console, false);
  prompt.MessageBox(notice.text, notice.caption, BoxStyle::kOkExclamation);
}

void UsageError(Console& console, std::string_view where, std::string_view error, std::string_view help) {
  // TRANSLATORS: %s is a command to run, such as "vexo --help"; it stays as
  // it is.
  console.err() << where << ": " << error << '\n' << Fill(_("Try '%s'."), {help}) << '\n';
}

// The start-up steps that need no window, as the dialogs' start runs them,
// and the master key setting's refusal shown as that start shows it; what
// was found at the keys folder is one line.
// False, having said why, when the base folder named by VEXOSAFE is not
// there and cannot be made.
bool StartUp(KeyRing& ring, const ProcessInputs& inputs, Console& console) {
  // A base folder too long for the program is refused before anything is
  // made, there or in the working directory.
  if (const std::optional<std::string> base = GivenBaseFolder(inputs); base && BaseFolderTooLong(inputs)) {
    console.err() << "vexo: " << Printable(TellBaseFolderTooLong(*base).line) << '\n';
    return false;
  }
  if (const std::optional<std::string> base = GivenBaseFolder(inputs);
      base && FolderExists(*base) != 1 && CreateFolder(*base, 0700) != 0) {
    // TRANSLATORS: %s is a folder's path; VEXOSAFE is the environment
    // variable that names it and stays as it is.
    console.err() << "vexo: " << Fill(_("the base folder %s (VEXOSAFE) does not exist and cannot be created"),
                                      {Printable(*base)})
                  << '\n';
    return false;
  }
  StartUpChecks checks;
  const MasterKeySource started = StartUpKeyRing(inputs, &checks, ring);
  for (const StartUpNotice& notice : StartUpNotices(started, checks)) Tell(console, notice);
  return true;
}

// The engine setting's refusal, as the dialogs' start shows it.
void SelectEngine(const ProcessInputs& inputs, Console& console) {
  if (const std::optional<StartUpNotice> notice = EngineNotice(inputs)) Tell(console, *notice);
}

}  // namespace

int RunCli(const ProcessInputs& inputs, Console& console, const std::optional<std::string>& fixed_time) {
  SystemClock system_clock;
  std::optional<FixedClock> fixed_clock;
  if (fixed_time) {
    const std::optional<LocalTime> t = ParseFixedTime(*fixed_time);
    if (!t) {
      // TRANSLATORS: %s is the name of an environment variable; the form of
      // its value, YYYY-MM-DD HH:MM:SS, stays as it is.
      console.err() << "vexo: " << Fill(_("%s must be YYYY-MM-DD HH:MM:SS"), {kFixedTimeVariable}) << '\n';
      return kExitUsage;
    }
    fixed_clock.emplace(*t);
  }
  const Clock& clock = fixed_clock ? static_cast<const Clock&>(*fixed_clock) : system_clock;

  KeyRing ring;
  CliContext context{ring, console, clock};
  const std::vector<std::unique_ptr<CliCommand>> commands = MakeCommands(context);
  auto find = [&](std::string_view name) -> CliCommand* {
    for (const auto& c : commands) {
      if (c->Name() == name) return c.get();
    }
    return nullptr;
  };

  const std::vector<std::string> args(inputs.args.size() > 1 ? inputs.args.begin() + 1 : inputs.args.end(),
                                      inputs.args.end());
  if (args.empty()) {
    UsageError(console, "vexo", _("no command given"), "vexo --help");
    return kExitUsage;
  }
  const std::string& first = args.front();
  if (first == "--help" || first == "-h") {
    console.out() << Overview(commands);
    return kExitOk;
  }
  if (first == "--version") {
    SelectEngine(inputs, console);
    console.out() << kVersionText << "\ncipher engine: " << CipherEngineName(ActiveCipherEngine()) << '\n';
    return kExitOk;
  }
  if (first == "help") {
    if (args.size() == 1) {
      console.out() << Overview(commands);
      return kExitOk;
    }
    if (CliCommand* c = find(args[1])) {
      console.out() << c->Help();
      return kExitOk;
    }
    UsageError(console, "vexo", Fill(_("unknown command '%s'"), {args[1]}), "vexo --help");
    return kExitUsage;
  }

  CliCommand* command = find(first);
  if (command == nullptr) {
    UsageError(console, "vexo", Fill(_("unknown command '%s'"), {first}), "vexo --help");
    return kExitUsage;
  }
  std::string error;
  const std::string where = "vexo " + std::string(command->Name());
  if (command->Parse(std::vector<std::string>(args.begin() + 1, args.end()), error) != kExitOk) {
    UsageError(console, where, error, where + " --help");
    return kExitUsage;
  }
  if (command->HelpAsked()) {
    console.out() << command->Help();
    return kExitOk;
  }
  SelectEngine(inputs, console);
  if (command->NeedsStartUp() && !StartUp(ring, inputs, console)) return kExitFileFailed;
  const int code = command->Execute();
  console.out().flush();
  console.err().flush();
  return code;
}

}  // namespace vexo
