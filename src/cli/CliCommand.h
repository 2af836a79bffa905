// One class per subcommand of `vexo`. A command parses its own arguments,
// then runs against its key ring, its console and its clock: the same core
// functions the dialogs call, so its files are the dialogs' files.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Console.h"
#include "app/KeyRing.h"
#include "base/TextHelpers.h"

namespace vexo {

// The exit codes; with several files the worst (the highest) is returned.
enum CliExitCode : int {
  kExitOk = 0,
  kExitFileFailed = 1,  // a file was refused or its job did not complete
  kExitUsage = 2,       // the command line itself is wrong
  kExitKey = 3,         // wrong key, key not found, or no usable key
};

inline int WorstExit(int a, int b) { return a > b ? a : b; }

// What every command works with.
struct CliContext {
  KeyRing& keys;
  Console& console;
  const Clock& clock;
};

// ------------------------------------------------------------ arguments

struct OptionRule {
  std::string_view name;  // "-o", "--force"
  bool takes_value;
};

struct ParsedArgs {
  std::map<std::string, std::string, std::less<>> values;  // options with a value
  std::vector<std::string> flags;                          // options without one
  std::vector<std::string> operands;
  bool help = false;

  bool Has(std::string_view flag) const;
  const std::string* Value(std::string_view option) const;
};

// Options may stand anywhere among the operands; "--" ends them, and "-"
// alone is an operand. "--help" or "-h" anywhere asks for help. An unknown
// option, a value missing or an option given twice: false, with the reason.
bool ParseArgs(const std::vector<std::string>& args, std::span<const OptionRule> rules, ParsedArgs& parsed,
               std::string& error);

// -------------------------------------------------------------- commands

class CliCommand {
 public:
  explicit CliCommand(CliContext& context) : context_(context) {}
  virtual ~CliCommand() = default;
  CliCommand(const CliCommand&) = delete;
  CliCommand& operator=(const CliCommand&) = delete;

  virtual std::string_view Name() const = 0;
  // One line for the overview.
  virtual std::string_view Summary() const = 0;
  // The command's --help text.
  virtual std::string Help() const = 0;
  // Whether the command needs the program's start-up (folders, settings,
  // master key) before it runs.
  virtual bool NeedsStartUp() const { return true; }

  // Takes the arguments after the command's name. kExitOk, or kExitUsage
  // with the reason in `error`; HelpAsked() tells whether --help was given.
  virtual int Parse(const std::vector<std::string>& args, std::string& error) = 0;
  bool HelpAsked() const { return help_asked_; }
  // Runs the parsed command; returns a CliExitCode.
  virtual int Execute() = 0;

 protected:
  KeyRing& keys() { return context_.keys; }
  Console& console() { return context_.console; }
  const Clock& clock() { return context_.clock; }
  // Reads the options. False when parsing ends here: a usage error (code
  // kExitUsage, the reason in `error`) or --help (code kExitOk).
  bool TakeOptions(const std::vector<std::string>& args, std::span<const OptionRule> rules, ParsedArgs& parsed,
                   std::string& error, int& code);

 private:
  CliContext& context_;
  bool help_asked_ = false;
};

// Every command, in the order the overview lists them.
std::vector<std::unique_ptr<CliCommand>> MakeCommands(CliContext& context);

}  // namespace vexo
