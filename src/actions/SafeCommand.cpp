#include "actions/SafeCommand.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "actions/CommandRules.h"
#include "actions/Templates.h"
#include "base/TextHelpers.h"

namespace vexo {

namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Bytes that never need quoting when an argument is shown.
bool IsPlainShownChar(char c) {
  if (IsNameChar(c)) return true;
  switch (c) {
    case '@':
    case '%':
    case '+':
    case '=':
    case ':':
    case ',':
    case '.':
    case '/':
    case '-':
      return true;
    default:
      return false;
  }
}

// The length of a plain "${NAME}" (or "${1}", "${@}" ...) at text[i], 0 when
// what starts there is anything else.
std::size_t SimpleBraceParameter(std::string_view text, std::size_t i) {
  if (i + 3 >= text.size() || text[i] != '$' || text[i + 1] != '{') return 0;
  std::size_t j = i + 2;
  if (IsNameStart(text[j])) {
    while (j < text.size() && IsNameChar(text[j])) ++j;
  } else if (std::string_view("0123456789@*#?-$!").find(text[j]) != std::string_view::npos) {
    ++j;
  } else {
    return 0;
  }
  return j < text.size() && text[j] == '}' ? j + 1 - i : 0;
}

constexpr std::size_t kNowhere = std::string_view::npos;

// Reserved words after which a command word still follows.
constexpr std::string_view kCommandLeads[] = {"!",  "{",     "}",     "if", "then", "else", "elif",
                                              "fi", "while", "until", "do", "done", "esac"};
// Variables whose values a shell expands, command substitutions included,
// when it uses them.
constexpr std::string_view kExpandedVariables[] = {"PS0",     "PS1", "PS2", "PS3", "PS4", "ENV", "PROMPT_COMMAND",
                                                   "BASH_ENV"};
// Files that a redirection to writes no file the line could run.
constexpr std::string_view kNoFiles[] = {"/dev/null", "/dev/stdout", "/dev/stderr", "/dev/tty"};

// Builtin roles that read text or names a second time.
constexpr unsigned kReadsAgain = kReadsCode | kTakesNames | kDeclares;
// Programs whose mere mention, where the quoting is lost, counts.
constexpr unsigned kMentionedPrograms = kShell | kCommandOption | kJoinsArguments | kEvaluator | kSplitsInput;

template <std::size_t N>
bool IsOneOf(std::string_view word, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), word) != std::end(names);
}

bool Has(std::string_view letters, char c) { return letters.find(c) != kNowhere; }

// An option that hands the next word, or its own value, to a shell as a
// command line: -c, or a cluster holding c (-ec), or a long option
// --command, also abbreviated.
bool IsCommandOption(std::string_view word) {
  if (word.size() < 2) return false;
  if (word.starts_with("--")) {
    const std::string_view name = word.substr(2, word.find('=') == kNowhere ? kNowhere : word.find('=') - 2);
    return !name.empty() &&
           (std::string_view("command").starts_with(name) || std::string_view("session-command").starts_with(name));
  }
  return (word[0] == '-' || word[0] == '+') && word.find('c', 1) != kNowhere;
}

bool AssignsExpandedVariable(std::string_view word) {
  for (const std::string_view name : kExpandedVariables) {
    if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') return true;
  }
  return false;
}

// Whether the ${...} at text[i] makes the shell read a value as an
// expression or as a name: ${!x}, ${x[...]}, ${x:offset}, ${x@P} ... The
// forms ${x}, ${#x}, ${x:-word}, ${x%pattern}, ${x/a/b} and their kin do not.
bool BraceEvaluates(std::string_view text, std::size_t i) {
  std::size_t j = i + 2;
  if (j < text.size() && text[j] == '#') ++j;
  if (j >= text.size()) return true;
  if (IsNameStart(text[j])) {
    while (j < text.size() && IsNameChar(text[j])) ++j;
  } else if (text[j] >= '0' && text[j] <= '9') {
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
  } else if (std::string_view("@*#?-$!").find(text[j]) != kNowhere) {
    ++j;
  } else {
    return true;
  }
  if (j >= text.size()) return true;
  if (text[j] == '}') return false;
  if (text[j] == ':') return j + 1 >= text.size() || std::string_view("-=+?").find(text[j + 1]) == kNowhere;
  return std::string_view("-=+?%#/^,").find(text[j]) == kNowhere;
}

// Once the quoting of a line can no longer be followed, neither can its
// words: then any mention of something that reads text again counts,
// wherever it stands.
bool MentionsSecondShell(std::string_view text) {
  std::string joined;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with("\\\n")) {
      i += 2;
    } else if (text.substr(i).starts_with(kOriginalPlaceholder)) {
      joined += ' ';
      i += kOriginalPlaceholder.size();
    } else if (text.substr(i).starts_with(kResultingPlaceholder)) {
      joined += ' ';
      i += kResultingPlaceholder.size();
    } else {
      joined += text[i++];
    }
  }
  for (const std::string_view sign : {"((", "$[", "[[", "]=", "]+=", "=("}) {
    if (joined.find(sign) != std::string::npos) return true;
  }
  for (std::size_t at = joined.find("${"); at != std::string::npos; at = joined.find("${", at + 1)) {
    if (SimpleBraceParameter(joined, at) == 0 && BraceEvaluates(joined, at)) return true;
  }
  bool variable_option = false;
  bool names_variables = false;
  auto in_word = [](char c) { return IsNameChar(c) || std::string_view("./+-[").find(c) != kNowhere; };
  std::size_t i = 0;
  while (i < joined.size()) {
    if (!in_word(joined[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < joined.size() && in_word(joined[end])) ++end;
    const std::string_view word = std::string_view(joined).substr(i, end - i);
    if ((BuiltinRoles(word) & kReadsAgain) != 0 || (ProgramRoles(word) & kMentionedPrograms) != 0 ||
        AssignsExpandedVariable(std::string_view(joined).substr(i))) {
      return true;
    }
    variable_option = variable_option || word == "-v" || word == "-R";
    names_variables = names_variables || word == "printf" || word == "test" || word == "[";
    i = end;
  }
  return variable_option && names_variables;
}

// A word of a command as the program receives it: quotes removed, paths in
// place, and where the first path and the first and last expansions ($ or
// `) start. `literal` is the text with each path as a zero byte: what the
// template itself wrote.
struct ScanWord {
  std::string text;
  std::size_t path_at = kNowhere;
  std::size_t expansion_at = kNowhere;
  std::size_t last_expansion_at = kNowhere;
  std::string literal;
  // Parameters expanded outside quotes, so split into words: $x, ${1} ...
  std::vector<std::string> split_parameters;
};

// The name of the parameter that the '$' at text[i] expands: x for $x or
// ${x}, 1 for $1, @ for $@; empty for anything else.
std::string ExpandedParameter(std::string_view text, std::size_t i) {
  std::size_t j = i + 1;
  const bool braced = j < text.size() && text[j] == '{';
  if (braced) ++j;
  const std::size_t from = j;
  if (j < text.size() && IsNameStart(text[j])) {
    while (j < text.size() && IsNameChar(text[j])) ++j;
  } else if (j < text.size() && std::string_view("0123456789@*").find(text[j]) != kNowhere) {
    ++j;
    while (braced && j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
  }
  return std::string(text.substr(from, j - from));
}

// NAME=..., NAME+=... or NAME[...]=...: the length of NAME; 0 when the word
// assigns nothing. The shell takes a word for an assignment only when NAME
// is written out, so a NAME that comes from a path or an expansion is none.
std::size_t AssignedNameLength(const ScanWord& word) {
  const std::string_view text = word.text;
  if (text.empty() || !IsNameStart(text[0])) return 0;
  std::size_t n = 1;
  while (n < text.size() && IsNameChar(text[n])) ++n;
  if (n == text.size() || n >= std::min(word.path_at, word.expansion_at)) return 0;
  const std::string_view rest = text.substr(n);
  if (rest[0] == '=' || rest.starts_with("+=") || (rest[0] == '[' && rest.find('=') != kNowhere)) return n;
  return 0;
}

// Whether the name of the program a command word runs is written out: no
// expansion, or expansions only in its folder ($HOME/bin/tool).
bool NameIsWritten(const ScanWord& word) {
  if (word.expansion_at == kNowhere) return true;
  const std::size_t slash = word.text.rfind('/');
  return slash != kNowhere && word.last_expansion_at < slash;
}

// Whether the text expands a positional parameter ($1, "$@", ${*} ...),
// which a function call or set -- can fill with a path.
bool ExpandsPositional(std::string_view literal) {
  for (std::size_t at = literal.find('$'); at != kNowhere; at = literal.find('$', at + 1)) {
    std::size_t j = at + 1;
    if (j < literal.size() && literal[j] == '{') ++j;
    if (j < literal.size() && std::string_view("123456789@*").find(literal[j]) != kNowhere) return true;
  }
  return false;
}

// The name by which a file the line writes is matched with a file it runs:
// the last part of its path; "*" when the word comes from an expansion or
// is a pattern, and so may name any file.
std::string FileKey(const ScanWord& word, std::string_view name) {
  if (word.expansion_at != kNowhere || name.find_first_of("*?[") != kNowhere) return "*";
  const std::size_t slash = name.rfind('/');
  return std::string(slash == kNowhere ? name : name.substr(slash + 1));
}

// vi's +COMMAND: a line number (+42), the last line (+) and a search (+/re)
// run nothing; anything else is an Ex command.
bool PlusCommandRuns(std::string_view word) {
  const std::string_view rest = word.substr(1);
  return !rest.empty() && rest[0] != '/' && rest.find_first_not_of("0123456789") != kNowhere;
}

bool ReadsStandardInput(std::string_view file) {
  return file == "-" || file.starts_with("/dev/") || file.starts_with("/proc/");
}

// Follows the simple commands of a line word by word and tells whether any
// of them reads text as shell code a second time, or hands it to another
// interpreter. It errs on the side of finding one: a word that may be a
// command is taken as one, and a command named by an expansion may be
// anything. With through_shell false the words are the program and
// arguments of a direct start, where no assignments, reserved words,
// redirections or functions exist and no pipe carries a path.
class CommandScan {
 public:
  explicit CommandScan(bool through_shell) : through_shell_(through_shell) {}

  // The pieces of a shell line, as the writer meets them.
  void Char(char c) {
    Touch();
    word_.text += c;
    word_.literal += c;
  }
  void QuoteMark() { Touch(); }
  // `split_parameter`: the parameter expanded outside quotes, if any.
  void Expansion(std::string_view raw, std::string_view split_parameter = {}) {
    Touch();
    if (word_.expansion_at == kNowhere) word_.expansion_at = word_.text.size();
    word_.last_expansion_at = word_.text.size();
    word_.text.append(raw);
    word_.literal.append(raw);
    if (!split_parameter.empty()) word_.split_parameters.emplace_back(split_parameter);
  }
  void Path(std::string_view value) {
    Touch();
    if (word_.path_at == kNowhere) word_.path_at = word_.text.size();
    word_.text.append(value);
    word_.literal += '\0';
  }
  void Blank() {
    EndWord();
    after_redirection_ = false;
  }
  // One of < > ; & | ( ) or a line break, outside quotes.
  void Operator(char c) {
    if (c == '<' || c == '>') {
      if (in_word_ && IsDescriptor(word_)) {
        word_ = {};
        in_word_ = false;
      } else {
        EndWord();
      }
      redirection_target_ = true;
      redirection_writes_ = c == '>';  // <> writes too: its > comes last
      after_redirection_ = true;
      return;
    }
    if (after_redirection_ && (c == '&' || c == '|')) return;  // >&, <&, >|
    after_redirection_ = false;
    // a | b and a |& b feed b; a || b does not.
    const bool pipe = (c == '|' && last_operator_ != '|') || (c == '&' && last_operator_ == '|');
    // NAME=( ... ): an array, whose [subscripts] are evaluated.
    if (c == '(' && in_word_ && word_.text.ends_with('=')) evaluates_ = true;
    EndWord();
    // NAME ( ): a function's definition.
    if (c == '(' && command_.words == 1 && !command_.name.empty()) functions_.push_back(command_.name);
    EndCommand();
    command_.piped = pipe;
    last_operator_ = c;
  }
  void Finish() {
    EndWord();
    EndCommand();
    // A command word made of a parameter split into words, where the
    // parameter may hold a path: the path's words would pick the command
    // (a file named "eval x" runs x).
    for (const std::string& name : split_commands_) {
      if (std::string_view("0123456789@*").find(name[0]) != kNowhere ||
          std::find(assigned_.begin(), assigned_.end(), name) != assigned_.end()) {
        evaluates_ = true;
      }
    }
    // A function of the line given a path or an expansion: its body may run
    // the words it is given ("$@").
    for (const std::string& name : calls_) {
      if (std::find(functions_.begin(), functions_.end(), name) != functions_.end()) evaluates_ = true;
    }
    // A file the line writes and also runs, whatever writes it first: a
    // path written into a script is read as code there.
    for (const std::string& written : written_) {
      for (const std::string& run : run_files_) {
        if (written == "*" || run == "*" || written == run) evaluates_ = true;
      }
    }
  }

  // A whole word, in order.
  void Word(const ScanWord& word) {
    const std::string& text = word.text;
    if (AssignsExpandedVariable(text)) evaluates_ = true;
    if (command_position_) {
      if (through_shell_) {
        if (const std::size_t n = AssignedNameLength(word)) {
          if (text[n] == '[') evaluates_ = true;
          assigned_.push_back(text.substr(0, n));
          return;
        }
        if (IsOneOf(text, kCommandLeads)) return;
      }
      command_position_ = false;
      ++command_.words;
      CommandWord(word, true);
      return;
    }
    if (through_shell_ && (text == "{" || text == "}")) {
      EndCommand();
      return;
    }
    ++command_.words;
    Argument(word);
    if (command_.any_word_runs) CommandWord(word, false);
  }

  bool evaluates() const { return evaluates_; }

 private:
  // What is known of an interpreter of another language met in the command.
  struct EvaluatorFacts {
    enum class Next { kOption, kValue, kCode, kFile };
    const EvaluatorRule* rule = nullptr;
    Next next = Next::kOption;    // what the next word is to it
    bool operands_only = false;   // after --
    bool done = false;            // the rest are the program's own arguments
    bool program_given = false;   // by an option, or a script file
    bool runs_code = false;       // program text that can run commands
    bool reads_input = false;     // its program comes from standard input
    bool safe = false;            // told to run no commands
    std::optional<ScanWord> first_operand;  // the program, unless an option still gives one
  };

  // What is known of the simple command at hand.
  struct CommandFacts {
    std::string name;               // its command word, when written out
    std::size_t words = 0;          // its words, assignments aside
    bool piped = false;             // a pipe feeds it
    bool unknown = false;           // an expansion names its program
    bool passes_data = false;       // an argument holds a path or an expansion
    bool any_word_runs = false;     // a wrapper: any later word may be the command it runs
    bool command_options = false;   // -c would take a command line
    bool names = false;             // operands are names of variables
    bool declaring = false;
    bool variable_option = false;   // printf: -v names a variable
    bool variable_test = false;     // test, [: -v and -R name a variable
    bool shell = false;
    bool shell_operand = false;     // the shell was given a script file
    bool shell_options_done = false;
    bool shell_option_argument = false;  // the next word belongs to an option
    bool shell_reads_input = false;
    bool loop_variable = false;     // for, select: the next word names a variable
    bool xargs = false;
    bool xargs_options_done = false;
    bool xargs_value = false;       // the next word belongs to an option
    bool xargs_delimited = false;   // -0 or -d: names are not cut at blanks and quotes
    bool writes = false;            // its operands name files it writes
    EvaluatorFacts evaluator;
  };

  static bool IsDescriptor(const ScanWord& word) {
    const std::string_view t = word.text;
    if (t.empty() || word.path_at != kNowhere || word.expansion_at != kNowhere) return false;
    if (t.size() > 2 && t.front() == '{' && t.back() == '}') return true;  // bash's {name}>file
    return t.find_first_not_of("0123456789") == kNowhere;
  }

  void Touch() {
    in_word_ = true;
    after_redirection_ = false;
    last_operator_ = '\0';
  }

  void EndWord() {
    if (!in_word_) return;
    const ScanWord word = std::move(word_);
    word_ = {};
    in_word_ = false;
    if (redirection_target_) {
      redirection_target_ = false;
      const std::string& file = word.text;
      if (redirection_writes_ && !IsDescriptor(word) && file != "-" && !IsOneOf(file, kNoFiles) &&
          !file.starts_with("/dev/fd/")) {
        written_.push_back(FileKey(word, file));
      }
      return;
    }
    Word(word);
  }

  void EndCommand() {
    EndEvaluator();
    if (through_shell_) {
      // A shell without a script file reads its commands from standard
      // input, where a pipe may bring a path.
      if (command_.shell && (command_.shell_reads_input || !command_.shell_operand)) evaluates_ = true;
      // xargs cuts what a pipe brings at blanks and quotes: a name that
      // holds them becomes several arguments.
      if (command_.xargs && !command_.xargs_delimited) evaluates_ = true;
      if (command_.passes_data && !command_.name.empty()) calls_.push_back(command_.name);
    }
    command_ = {};
    command_position_ = true;
    redirection_target_ = false;
  }

  // A word that is, or (`proper` false) may be, the name of the command that
  // runs.
  void CommandWord(const ScanWord& word, bool proper) {
    split_commands_.insert(split_commands_.end(), word.split_parameters.begin(), word.split_parameters.end());
    if (word.expansion_at != kNowhere) {
      command_.command_options = true;
      command_.any_word_runs = true;
      if (!NameIsWritten(word)) {
        UnknownProgram(word);
        return;
      }
    }
    const std::string_view name = word.text;
    if (proper && word.expansion_at == kNowhere) command_.name = name;
    const unsigned roles = ProgramRoles(name);
    if ((roles & kJoinsArguments) != 0) evaluates_ = true;
    if (through_shell_) Builtin(name, proper);
    if ((roles & kShell) != 0) {
      StartShell();
      command_.command_options = true;
    }
    if ((roles & kCommandOption) != 0) command_.command_options = true;
    if ((roles & kRunsCommand) != 0) command_.any_word_runs = true;
    if (const EvaluatorRule* rule = FindEvaluator(name)) StartEvaluator(rule);
    if (!through_shell_) return;
    if ((roles & kSplitsInput) != 0) {
      command_.xargs = true;
      command_.xargs_options_done = false;
    }
    if ((roles & kWritesFiles) != 0) command_.writes = true;
    if (proper && name.find('/') != kNowhere) run_files_.push_back(FileKey(word, name));
  }

  // The shell's own builtins; no program of these names reads code.
  void Builtin(std::string_view name, bool proper) {
    const unsigned roles = BuiltinRoles(name);
    if ((roles & kReadsCode) != 0) evaluates_ = true;
    if ((roles & kTakesNames) != 0) command_.names = true;
    if ((roles & kDeclares) != 0) command_.declaring = true;
    if ((roles & kVariableOption) != 0) command_.variable_option = true;
    if ((roles & kVariableTest) != 0) command_.variable_test = true;
    if ((roles & kLoopVariable) != 0) command_.loop_variable = true;
    // Sourcing a file is running a script; sourcing standard input or a
    // <( ) is reading text as code.
    if (proper && (roles & kSources) != 0) StartShell();
  }

  // A program named by an expansion may be eval or a shell. Given any
  // argument, fed by a pipe, or made of "$@", it can be handed a path to
  // read as code.
  void UnknownProgram(const ScanWord& word) {
    if (!through_shell_) return;
    command_.unknown = true;
    if (command_.piped || ExpandsPositional(word.literal)) evaluates_ = true;
    run_files_.emplace_back("*");
  }

  void StartShell() {
    command_.shell = true;
    command_.shell_operand = false;
    command_.shell_options_done = false;
    command_.shell_option_argument = false;
  }

  void Argument(const ScanWord& word) {
    const std::string& text = word.text;
    const bool data = word.path_at != kNowhere || word.expansion_at != kNowhere;
    command_.passes_data = command_.passes_data || data;
    if (command_.unknown) evaluates_ = true;
    if (command_.loop_variable) {
      assigned_.push_back(text);
      command_.loop_variable = false;
    }
    // A shell named among the arguments of any program (a terminal's -e,
    // dbus-launch ...) may be started with the -c that follows.
    if ((ProgramRoles(text) & kShell) != 0) command_.command_options = true;
    if (command_.command_options && IsCommandOption(text)) evaluates_ = true;
    // A wrapper's argument that holds blanks may be cut into a command
    // (env -S "sh -c ...").
    if (command_.any_word_runs && word.literal.find_first_of(" \t\n") != kNowhere && MentionsSecondShell(word.literal))
      evaluates_ = true;
    if (command_.names && data) evaluates_ = true;
    if (command_.names && !text.starts_with('-')) assigned_.push_back(text);  // read x: a pipe may bring a path
    if (command_.declaring) DeclarationArgument(word);
    if (command_.variable_option && text == "-v") evaluates_ = true;
    if (command_.variable_test && (text == "-v" || text == "-R")) evaluates_ = true;
    if (command_.shell && !command_.shell_operand) ShellArgument(word);
    if (command_.xargs && !command_.xargs_options_done) XargsArgument(text);
    if (command_.writes && !text.starts_with('-')) {
      const std::size_t equals = text.find('=');  // dd's of=FILE
      written_.push_back(FileKey(word, equals == kNowhere ? text : text.substr(equals + 1)));
    }
    if (command_.evaluator.rule != nullptr) EvaluatorArgument(word);
    if (command_.name == "function" && command_.words == 2) functions_.push_back(text);
  }

  // A path or an expansion may stand for an option (-i) or a name (a[...])
  // of its own; written out, -i and -n make values arithmetic or names, and
  // a name may carry a subscript.
  void DeclarationArgument(const ScanWord& word) {
    const std::string& text = word.text;
    const std::size_t equals = text.find('=');
    const std::size_t name_end = equals == kNowhere ? text.size() : equals;
    if (word.path_at <= name_end || word.expansion_at <= name_end) evaluates_ = true;
    if (text.size() > 1 && (text[0] == '-' || text[0] == '+')) {
      if (text.find_first_of("in", 1) != kNowhere) evaluates_ = true;
      return;
    }
    assigned_.push_back(text.substr(0, name_end));
    if (text.find('[') < name_end) evaluates_ = true;
    if (equals != kNowhere && equals + 1 < text.size() && text[equals + 1] == '(') evaluates_ = true;
  }

  // Options before the script file: -c anywhere was seen by Argument.
  void ShellArgument(const ScanWord& word) {
    const std::string& text = word.text;
    if (command_.shell_option_argument) {
      command_.shell_option_argument = false;
      return;
    }
    if (!command_.shell_options_done) {
      if (word.expansion_at == 0) {
        evaluates_ = true;  // could be any option, -c included
        return;
      }
      if (text == "--") {
        command_.shell_options_done = true;
        return;
      }
      if (text == "-") {
        command_.shell_reads_input = true;
        command_.shell_operand = true;
        return;
      }
      if (text.size() > 1 && (text[0] == '-' || text[0] == '+')) {
        if (text == "--rcfile" || text == "--init-file") {
          command_.shell_option_argument = true;
        } else if (text[1] != '-') {
          if (text.find_first_of("oO", 1) != kNowhere) command_.shell_option_argument = true;
          if (text.find('s', 1) != kNowhere) command_.shell_reads_input = true;
        }
        return;
      }
    }
    command_.shell_operand = true;
    if (ReadsStandardInput(text))
      command_.shell_reads_input = true;
    else
      run_files_.push_back(FileKey(word, text));
  }

  // Options of xargs before its command: -0 and -d make it cut its input
  // at one byte only, so that a name with blanks or quotes stays whole.
  void XargsArgument(std::string_view text) {
    if (std::exchange(command_.xargs_value, false)) return;
    if (text.starts_with("--") && text.size() > 2) {
      const std::string_view name = text.substr(0, text.find('='));
      if (name == "--null" || name == "--delimiter") command_.xargs_delimited = true;
      if (name.size() == text.size() &&
          IsListedLongOption("--delimiter --arg-file --max-args --max-procs --max-chars --process-slot-var", name))
        command_.xargs_value = true;
      return;
    }
    if (text.size() < 2 || text[0] != '-') {
      command_.xargs_options_done = true;  // its command
      return;
    }
    for (std::size_t k = 1; k < text.size(); ++k) {
      const char c = text[k];
      if (c == '0' || c == 'd') command_.xargs_delimited = true;
      if (Has("daEILnPs", c)) {
        command_.xargs_value = k + 1 == text.size();
        return;
      }
      if (Has("eil", c)) return;  // an optional value, attached
    }
  }

  void StartEvaluator(const EvaluatorRule* rule) {
    EndEvaluator();
    command_.evaluator.rule = rule;
  }

  // The interpreter's command is over: does its program run commands, or
  // come from standard input, where a pipe may bring a path?
  void EndEvaluator() {
    EvaluatorFacts& e = command_.evaluator;
    if (e.rule == nullptr) return;
    if (e.first_operand && !e.program_given) ProgramText(*e.first_operand, e.first_operand->text);
    const bool from_input = e.reads_input || e.rule->always_reads_input ||
                            (e.rule->from == ProgramFrom::kScriptOperand && !e.program_given);
    if (!e.safe && (e.runs_code || (through_shell_ && from_input))) evaluates_ = true;
    e = {};
  }

  // A word of the interpreter's command line, in order.
  void EvaluatorArgument(const ScanWord& word) {
    using Next = EvaluatorFacts::Next;
    EvaluatorFacts& e = command_.evaluator;
    const std::string& text = word.text;
    const Next next = std::exchange(e.next, Next::kOption);
    // A value is never taken from a word that looks like an option: were
    // the option's value misjudged, the word is still looked at.
    const bool option_like = text.size() > 1 && text[0] == '-';
    if (next == Next::kCode) {
      ProgramText(word, text);
      return;
    }
    if (next != Next::kOption && !option_like) {
      if (next == Next::kFile) ProgramFile(word, text);
      return;
    }
    if (e.done) return;
    if (!e.operands_only) {
      if (word.expansion_at == 0) {
        e.runs_code = true;  // could be any option, one that gives a program included
        return;
      }
      if (text == "--") {
        e.operands_only = true;
        return;
      }
      if (e.rule->plus_commands && text.starts_with('+')) {
        if (PlusCommandRuns(text)) e.runs_code = true;
        return;
      }
      if (text.starts_with("--")) {
        LongOption(word);
        return;
      }
      if (option_like) {
        ShortOptions(word);
        return;
      }
    }
    Operand(word);
  }

  // A cluster of single-letter options (-ne ...).
  void ShortOptions(const ScanWord& word) {
    using Next = EvaluatorFacts::Next;
    EvaluatorFacts& e = command_.evaluator;
    const EvaluatorRule& rule = *e.rule;
    const std::string_view text = word.text;
    // Every letter so far is known to take no value, and the word is the
    // template's own: a path never stands for a file option.
    bool certain = word.path_at == kNowhere && word.expansion_at == kNowhere;
    for (std::size_t k = 1; k < text.size(); ++k) {
      const char c = text[k];
      const std::string_view rest = text.substr(k + 1);
      if (Has(rule.code, c)) {
        e.program_given = true;
        if (rest.empty())
          e.next = Next::kCode;
        else
          ProgramText(word, rest);
        return;
      }
      if (Has(rule.file, c)) {
        // After a letter that may have taken the rest as its value, this
        // is no file option for certain: never let it hide a program.
        if (!certain) {
          if (rest.empty()) e.next = Next::kValue;
        } else if (rest.empty()) {
          e.program_given = true;
          e.next = Next::kFile;
        } else {
          ProgramFile(word, rest);
        }
        return;
      }
      if (Has(rule.value, c)) {
        if (rest.empty()) e.next = Next::kValue;
        return;
      }
      if (Has(rule.attached, c)) return;
      if (Has(rule.digits, c)) {
        if (!rest.empty() && (rest[0] == ':' || rest[0] == '=')) return;
        while (k + 1 < text.size() && text[k + 1] >= '0' && text[k + 1] <= '9') ++k;
        continue;
      }
      if (Has(rule.reads_input, c)) e.reads_input = true;
      certain = certain && (Has(rule.flags, c) || Has(rule.reads_input, c));
    }
  }

  // --name or --name=value.
  void LongOption(const ScanWord& word) {
    using Next = EvaluatorFacts::Next;
    EvaluatorFacts& e = command_.evaluator;
    const EvaluatorRule& rule = *e.rule;
    const std::string_view text = word.text;
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const std::string_view value = equals == kNowhere ? std::string_view() : text.substr(equals + 1);
    if (!rule.safe_long.empty() && name == rule.safe_long) {
      e.safe = true;
    } else if (IsListedLongOption(rule.code_long, name)) {
      e.program_given = true;
      if (equals == kNowhere)
        e.next = Next::kCode;
      else
        ProgramText(word, value);
    } else if (IsListedLongOption(rule.file_long, name) && word.path_at == kNowhere) {
      e.program_given = true;
      if (equals == kNowhere)
        e.next = Next::kFile;
      else
        ProgramFile(word, value);
    } else if (equals == kNowhere &&
               (IsListedLongOption(rule.value_long, name) || rule.from == ProgramFrom::kScriptOperand)) {
      // An option we do not know may take the next word. Where the first
      // operand is the script, taking the script for that value only makes
      // its own arguments look like options: on the safe side.
      e.next = Next::kValue;
    }
  }

  void Operand(const ScanWord& word) {
    EvaluatorFacts& e = command_.evaluator;
    switch (e.rule->from) {
      case ProgramFrom::kOptionsOnly:
        return;  // a file to work on
      case ProgramFrom::kScriptOperand:
        e.done = true;
        if (!e.program_given) ProgramFile(word, word.text);
        return;
      case ProgramFrom::kProgramOperand:
        if (e.rule->permutes) {
          if (!e.first_operand && !e.program_given) e.first_operand = word;
          return;
        }
        e.done = true;
        if (!e.program_given) ProgramText(word, word.text);
        return;
    }
  }

  // Program text: any program can run commands (system(), os.system ...),
  // a sed program only through e, and a path or an expansion in it may be
  // anything.
  void ProgramText(const ScanWord& word, std::string_view text) {
    EvaluatorFacts& e = command_.evaluator;
    e.program_given = true;
    if (!e.rule->commands_by_e || word.path_at != kNowhere || word.expansion_at != kNowhere ||
        SedProgramRunsCommands(text)) {
      e.runs_code = true;
    }
  }

  // The program's file: the user's own program, unless it is standard
  // input or a file the line writes.
  void ProgramFile(const ScanWord& word, std::string_view file) {
    EvaluatorFacts& e = command_.evaluator;
    e.program_given = true;
    if (ReadsStandardInput(file))
      e.reads_input = true;
    else
      run_files_.push_back(FileKey(word, file));
  }

  const bool through_shell_;
  ScanWord word_;
  bool in_word_ = false;
  bool command_position_ = true;
  bool redirection_target_ = false;  // the next word names a redirection's file
  bool redirection_writes_ = false;  // ... which it writes
  bool after_redirection_ = false;   // the last byte was < or >
  char last_operator_ = '\0';        // the operator right before, with nothing between
  CommandFacts command_;
  std::vector<std::string> assigned_;        // variables the line sets
  std::vector<std::string> split_commands_;  // parameters split into command words
  std::vector<std::string> functions_;       // functions the line defines
  std::vector<std::string> calls_;           // commands given a path or an expansion, by name
  std::vector<std::string> written_;         // files the line writes (FileKey)
  std::vector<std::string> run_files_;       // files it runs as scripts or programs (FileKey)
  bool evaluates_ = false;
};

// Writes shell text through, following the quoting state a POSIX shell is in
// at each byte, so that a path can be inserted as exactly one piece of the
// word at hand. Where the state can no longer be followed with certainty
// (command substitutions, complex parameter expansions, ANSI-C quotes,
// arithmetic, here-documents), inserting is refused from then on. Along the
// way the words go to a CommandScan, and the spots where the shell would
// evaluate text again ($(( )), (( )), $[ ], ${x[...]} ...) are noted.
class ShellLineWriter {
 public:
  // Text from `template_from` on may hold placeholders.
  ShellLineWriter(std::string& out, std::size_t template_from) : out_(out), template_from_(template_from) {}

  // Copies the byte at text[i], or a whole plain ${NAME}; returns how many
  // bytes were taken.
  std::size_t Copy(std::string_view text, std::size_t i) {
    const char c = text[i];
    const bool after_dollar = dollar_;
    dollar_ = false;
    std::size_t taken = 0;
    if (comment_) {
      CopyComment(c);
    } else {
      switch (quote_) {
        case Quote::kSingle:
          CopySingleQuoted(c);
          break;
        case Quote::kDouble:
          taken = CopyDoubleQuoted(text, i);
          break;
        case Quote::kNone:
          taken = CopyUnquoted(text, i, after_dollar);
          break;
      }
    }
    if (taken != 0) return taken;
    out_ += c;
    return 1;
  }

  // Writes the value where the placeholder stood; false when it cannot be
  // written safely there.
  bool Insert(std::string_view value, std::string_view placeholder) {
    if (value.find('\0') != std::string_view::npos) return false;
    if (comment_) {
      out_.append(placeholder);
      return true;
    }
    if (lost_) return false;
    switch (quote_) {
      case Quote::kNone:
        if (escaped_) {
          // The user's backslash escaped the placeholder's '['; it has no
          // job left and would escape our opening quote.
          out_.pop_back();
          escaped_ = false;
          if (backslash_after_dollar_) ProtectDollar();
        } else if (dollar_) {
          // "$'" would start another kind of quoting in some shells.
          ProtectDollar();
        }
        out_ += ShellQuote(value);
        word_start_ = false;
        break;
      case Quote::kDouble:
        if (escaped_) {
          // Inside double quotes "\[" is a literal backslash; keep it one.
          out_ += '\\';
          scan_.Char('\\');
          escaped_ = false;
        } else if (dollar_) {
          ProtectDollar();
        }
        out_ += '"';
        out_ += ShellQuote(value);
        out_ += '"';
        break;
      case Quote::kSingle:
        out_ += '\'';
        out_ += ShellQuote(value);
        out_ += '\'';
        break;
    }
    scan_.Path(value);
    placed_ = true;
    dollar_ = false;
    return true;
  }

  void Finish() { scan_.Finish(); }

  // A path went into the line (outside comments).
  bool placed() const { return placed_; }
  // The quoting was lost somewhere on the way.
  bool lost() const { return lost_; }
  // Something in the line reads text as code or arithmetic once more.
  bool evaluates() const { return evaluates_ || scan_.evaluates(); }

 private:
  enum class Quote { kNone, kSingle, kDouble };

  // The Copy* helpers follow one byte of the shell text in each quoting
  // context. Those that may take more than one byte (a plain ${NAME})
  // write it themselves and return how many they took; 0 leaves the one
  // byte to Copy.

  // A comment runs to the end of the line.
  void CopyComment(char c) {
    if (c != '\n') return;
    comment_ = false;
    word_start_ = true;
    scan_.Operator(c);
  }

  void CopySingleQuoted(char c) {
    if (c == '\'')
      quote_ = Quote::kNone;
    else
      scan_.Char(c);
  }

  std::size_t CopyDoubleQuoted(std::string_view text, std::size_t i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (escaped_) {
      escaped_ = false;
      // A backslash and a line break vanish and join what stands around
      // them ("$\<newline>(" is "$("): not followed here.
      if (c == '\n') {
        lost_ = true;
      } else {
        if (std::string_view("$`\"\\").find(c) == std::string_view::npos) scan_.Char('\\');
        scan_.Char(c);
      }
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      quote_ = Quote::kNone;
    } else if (c == '`') {
      lost_ = true;
      scan_.Expansion("`");
    } else if (c == '$') {
      if (const std::size_t n = SimpleBraceParameter(text, i)) {
        scan_.Expansion(text.substr(i, n));
        out_.append(text.substr(i, n));
        return n;
      }
      NoteDollar(text, i, false);
      if (next == '(' || next == '{') lost_ = true;
      dollar_ = true;
    } else {
      scan_.Char(c);
    }
    return 0;
  }

  std::size_t CopyUnquoted(std::string_view text, std::size_t i, bool after_dollar) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (escaped_) {
      escaped_ = false;
      if (c == '\n')
        lost_ = true;  // a line joined as inside double quotes
      else
        scan_.Char(c);
      word_start_ = false;
      return 0;
    }
    switch (c) {
      case '\\':
        escaped_ = true;
        backslash_after_dollar_ = after_dollar;
        return 0;
      case '\'':
      case '"':
        quote_ = c == '"' ? Quote::kDouble : Quote::kSingle;
        word_start_ = false;
        scan_.QuoteMark();
        return 0;
      case '`':
        lost_ = true;
        word_start_ = false;
        scan_.Expansion("`");
        return 0;
      case '$':
        return CopyUnquotedDollar(text, i);
      case '#':
        if (word_start_)
          comment_ = true;
        else
          scan_.Char(c);
        word_start_ = false;
        return 0;
      case '<':
      case '(':
        // "<<" starts a here-document; "((" an arithmetic command in some
        // shells.
        if (next == c) lost_ = true;
        if (c == '(' && next == '(') evaluates_ = true;
        word_start_ = true;
        scan_.Operator(c);
        return 0;
      case ' ':
      case '\t':
        word_start_ = true;
        scan_.Blank();
        return 0;
      case '\n':
      case ';':
      case '&':
      case '|':
      case '>':
      case ')':
        word_start_ = true;
        scan_.Operator(c);
        return 0;
      default:
        word_start_ = false;
        scan_.Char(c);
        return 0;
    }
  }

  std::size_t CopyUnquotedDollar(std::string_view text, std::size_t i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    word_start_ = false;
    if (const std::size_t n = SimpleBraceParameter(text, i)) {
      scan_.Expansion(text.substr(i, n), ExpandedParameter(text, i));
      out_.append(text.substr(i, n));
      return n;
    }
    NoteDollar(text, i, true);
    if (next == '(' || next == '{' || next == '\'') lost_ = true;
    dollar_ = true;
    return 0;
  }

  // At an unquoted (`split`) or double-quoted '$': $(( )), $[ ] and some
  // ${ } forms evaluate what they hold, variables' values included.
  // "$[original]" is a '$' before a path, not bash's $[ ].
  void NoteDollar(std::string_view text, std::size_t i, bool split) {
    const std::string_view rest = text.substr(i + 1);
    const bool before_placeholder =
        i + 1 >= template_from_ && (rest.starts_with(kOriginalPlaceholder) || rest.starts_with(kResultingPlaceholder));
    if (rest.starts_with("((") || (rest.starts_with('[') && !before_placeholder) ||
        (rest.starts_with('{') && BraceEvaluates(text, i))) {
      evaluates_ = true;
    }
    if (rest.starts_with('[') && !before_placeholder) lost_ = true;
    scan_.Expansion("$", split && !rest.starts_with('{') ? ExpandedParameter(text, i) : "");
  }

  void ProtectDollar() {
    out_.back() = '\\';
    out_ += '$';
  }

  std::string& out_;
  const std::size_t template_from_;
  CommandScan scan_{true};
  Quote quote_ = Quote::kNone;
  bool escaped_ = false;                 // the last byte written is an unescaped backslash
  bool dollar_ = false;                  // the last byte written is an unescaped '$'
  bool backslash_after_dollar_ = false;  // the unescaped backslash follows one
  bool comment_ = false;
  bool word_start_ = true;  // the next byte starts a word (so '#' would be a comment)
  bool lost_ = false;
  bool placed_ = false;
  bool evaluates_ = false;
};

}  // namespace

std::vector<std::string> SplitSwitchWords(std::string_view switches) { return SplitQuotedWords(switches, false); }

std::string SubstitutePaths(std::string_view text, std::string_view original, std::string_view resulting) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, kOriginalPlaceholder.size(), kOriginalPlaceholder) == 0) {
      out.append(original);
      i += kOriginalPlaceholder.size();
    } else if (text.compare(i, kResultingPlaceholder.size(), kResultingPlaceholder) == 0) {
      out.append(resulting);
      i += kResultingPlaceholder.size();
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

std::string ProgramOfCommand(std::string_view command) {
  if (command.size() >= 2 && command.front() == '"' && command.back() == '"')
    return std::string(command.substr(1, command.size() - 2));
  return std::string(command);
}

DirectRun MakeDirectRun(std::string_view command, std::string_view switches, std::string_view original,
                        std::string_view resulting) {
  DirectRun run;
  run.program = ProgramOfCommand(command);
  for (const std::string& word : SplitSwitchWords(switches))
    run.args.push_back(SubstitutePaths(word, original, resulting));
  return run;
}

std::string ShellQuote(std::string_view value) {
  std::string out = "'";
  for (const char c : value) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

std::string ShowDirectRun(std::string_view command, const DirectRun& run) {
  std::string shown(command);
  shown += ' ';
  bool first = true;
  for (const std::string& arg : run.args) {
    if (!first) shown += ' ';
    first = false;
    bool plain = !arg.empty();
    for (const char c : arg) plain = plain && IsPlainShownChar(c);
    shown += plain ? arg : ShellQuote(arg);
  }
  return shown;
}

ShellLineResult MakeShellLine(std::string& line, std::string_view command, std::string_view switches,
                                std::string_view original, std::string_view resulting) {
  std::string text(command);
  text += ' ';
  const std::size_t start = text.size();
  text.append(switches);

  line.clear();
  ShellLineWriter writer(line, start);
  std::size_t i = 0;
  while (i < text.size()) {
    if (i >= start) {
      const std::string_view rest = std::string_view(text).substr(i);
      std::string_view placeholder;
      std::string_view value;
      if (rest.starts_with(kOriginalPlaceholder)) {
        placeholder = kOriginalPlaceholder;
        value = original;
      } else if (rest.starts_with(kResultingPlaceholder)) {
        placeholder = kResultingPlaceholder;
        value = resulting;
      }
      if (!placeholder.empty()) {
        if (!writer.Insert(value, placeholder)) {
          line.clear();
          return ShellLineResult::kUnquotable;
        }
        i += placeholder.size();
        continue;
      }
    }
    i += writer.Copy(text, i);
  }
  writer.Finish();
  if (writer.placed() && (writer.evaluates() || (writer.lost() && MentionsSecondShell(text)))) {
    line.clear();
    return ShellLineResult::kSecondShell;
  }
  return ShellLineResult::kOk;
}

bool DirectRunEvaluatesPaths(std::string_view command, std::string_view switches, std::string_view original,
                             std::string_view resulting) {
  CommandScan scan(false);
  const std::string program = ProgramOfCommand(command);
  ScanWord program_word;
  program_word.text = program;
  program_word.literal = program;
  scan.Word(program_word);
  bool holds_path = false;
  for (const std::string& word : SplitSwitchWords(switches)) {
    // The text before the first placeholder is the same in the argument.
    const std::size_t at = std::min(word.find(kOriginalPlaceholder), word.find(kResultingPlaceholder));
    holds_path = holds_path || at != std::string::npos;
    const std::string path_mark(1, '\0');
    ScanWord argument;
    argument.text = SubstitutePaths(word, original, resulting);
    argument.path_at = at;
    argument.literal = SubstitutePaths(word, path_mark, path_mark);
    scan.Word(argument);
  }
  scan.Finish();
  return holds_path && scan.evaluates();
}

}  // namespace vexo
