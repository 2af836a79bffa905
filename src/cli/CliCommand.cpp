/*
 * Splits a subcommand's arguments into flags, valued options and operands, following a table of
 * option rules, and builds the list of subcommands. ParseArgs always starts from an empty
 * ParsedArgs. TakeOptions wraps it for commands: it records whether help was asked and tells,
 * through its return value and code, whether the command stops here.
 */
#include "cli/CliCommand.h"

#include <algorithm>

#include "base/Translate.h"

#include "cli/DecryptCommand.h"
#include "cli/EncryptCommand.h"
#include "cli/InfoCommand.h"
#include "cli/KeysCommand.h"

namespace vexo {

bool ParsedArgs::Has(std::string_view flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

const std::string* ParsedArgs::Value(std::string_view option) const {
  const auto it = values.find(option);
  return it == values.end() ? nullptr : &it->second;
}

bool CliCommand::TakeOptions(const std::vector<std::string>& args, std::span<const OptionRule> rules,
                             ParsedArgs& parsed, std::string& error, int& code) {
  // Set to kExitUsage first so that a parse error returns with it. Once parsing succeeds it is
  // kExitOk, and a false return then means help.
  code = kExitUsage;
  if (!ParseArgs(args, rules, parsed, error)) return false;
  help_asked_ = parsed.help;
  code = kExitOk;
  return !parsed.help;
}

bool ParseArgs(const std::vector<std::string>& args, std::span<const OptionRule> rules, ParsedArgs& parsed,
               std::string& error) {
  parsed = ParsedArgs{};
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "-" alone and any argument not starting with '-' are operands. After "--", everything is an
    // operand, even "-o".
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // Parsing goes on after help, so "--help --bogus" still fails with an unknown option.
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      continue;
    }
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& s) { return s.name == arg; });
    if (rule == rules.end()) {
      error = Fill(_("unknown option '%s'"), {arg});
      return false;
    }
    // Catches a repeat of either kind: a flag already in flags, or an option already in values.
    if (parsed.Has(arg) || parsed.Value(arg) != nullptr) {
      error = Fill(_("option '%s' given twice"), {arg});
      return false;
    }
    if (!rule->takes_value) {
      parsed.flags.push_back(arg);
      continue;
    }
    if (i + 1 >= args.size()) {
      error = Fill(_("option '%s' needs a value"), {arg});
      return false;
    }
    // The next argument is taken as the value whatever its form, so "-o --force" gives -o the
    // value "--force".
    parsed.values.emplace(arg, args[++i]);
  }
  return true;
}

std::vector<std::unique_ptr<CliCommand>> MakeCommands(CliContext& context) {
  std::vector<std::unique_ptr<CliCommand>> commands;
  commands.push_back(std::make_unique<EncryptCommand>(context));
  commands.push_back(std::make_unique<DecryptCommand>(context));
  commands.push_back(std::make_unique<InfoCommand>(context));
  commands.push_back(std::make_unique<KeysCommand>(context));
  return commands;
}

}  // namespace vexo
