// What the words of a command line do with the text that follows them, as
// tables: the shell's builtins, programs known by name, and interpreters of
// other languages with the options that give them their program. The
// command scan in SafeCommand.cpp reads a line against these tables.
#pragma once

#include <string_view>

namespace vexo {

// What a builtin or reserved word of the shell does with the words after it.
enum BuiltinRole : unsigned {
  kReadsCode = 1u << 0,        // reads text as shell code or arithmetic (eval, trap, let, [[ ...)
  kTakesNames = 1u << 1,       // operands are names of variables, whose subscripts are evaluated
  kDeclares = 1u << 2,         // declares variables: -i, -n and subscripts
  kVariableOption = 1u << 3,   // printf: -v names a variable
  kVariableTest = 1u << 4,     // test, [: -v and -R name a variable
  kLoopVariable = 1u << 5,     // for, select: the next word names a variable
  kSources = 1u << 6,          // ., source: runs a file as shell code
};

// The roles of a word as a builtin, 0 for any other word. Builtins are
// matched as written: a path is never a builtin.
unsigned BuiltinRoles(std::string_view word);

// What a program does with its arguments, by its name.
enum ProgramRole : unsigned {
  kShell = 1u << 0,           // reads shell code: a -c string, or its standard input without a script file
  kCommandOption = 1u << 1,   // -c or --command takes a command line for a shell
  kJoinsArguments = 1u << 2,  // joins its arguments into a command line for a shell
  kRunsCommand = 1u << 3,     // runs another command named among its arguments
  kSplitsInput = 1u << 4,     // cuts its input into the arguments of a command (xargs)
  kWritesFiles = 1u << 5,     // its operands name files it writes
  kEvaluator = 1u << 6,       // an interpreter of another language (FindEvaluator)
};

// The name a program is known by: the last part of its path without a
// version at the end (/usr/bin/python3.11 is python, perl5.36 is perl).
std::string_view ProgramName(std::string_view word);

// The roles of the program a word names, 0 for any other.
unsigned ProgramRoles(std::string_view word);

// Where an interpreter takes its program from when no option gives it.
enum class ProgramFrom {
  kScriptOperand,   // the first operand names a script file; without one, standard input (perl, python ...)
  kProgramOperand,  // the first operand is the program text itself (awk, sed)
  kOptionsOnly,     // operands are files to work on; commands come by option only (vi)
};

// An interpreter and its options. Short options are single letters of a
// cluster (-ne ...); a value is the rest of the cluster or else the next
// word. Long options may be written with =VALUE or with the value as the
// next word, and may be shortened.
struct EvaluatorRule {
  std::string_view names = {};       // names, separated by spaces
  ProgramFrom from = ProgramFrom::kScriptOperand;
  std::string_view code = {};        // options whose value is program text
  std::string_view file = {};        // options whose value names the file of the program
  std::string_view value = {};       // options taking any other value
  std::string_view attached = {};    // options whose value can only be attached (-i.bak)
  std::string_view digits = {};      // options whose attached value is digits, or follows : or =
  std::string_view flags = {};       // options known to take no value
  std::string_view reads_input = {}; // options that make it read code from standard input
  std::string_view code_long = {};   // long options whose value is program text
  std::string_view file_long = {};   // long options whose value names the file of the program
  std::string_view value_long = {};  // long options taking another value (only where an operand is the program)
  std::string_view safe_long = {};   // a long option that forbids running commands
  bool permutes = false;        // options may follow operands
  bool commands_by_e = false;   // program text runs commands only through an e command (sed)
  bool plus_commands = false;   // +COMMAND is a command (vi)
  bool always_reads_input = false;  // its commands come from standard input whatever else it gets (ex)
};

// The interpreter a word names, or nullptr.
const EvaluatorRule* FindEvaluator(std::string_view word);

// Whether a sed program can run a command: the e command, or the e flag of
// s, which runs the pattern space. Text that cannot be followed counts as
// running one.
bool SedProgramRunsCommands(std::string_view program);

// Whether a word is one of the space-separated options in `list`, or a
// shortening of one (--exp for --expression).
bool IsListedLongOption(std::string_view list, std::string_view name);

}  // namespace vexo
