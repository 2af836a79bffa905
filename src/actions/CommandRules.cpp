#include "actions/CommandRules.h"

namespace vexo {

namespace {

constexpr std::size_t kNowhere = std::string_view::npos;

struct BuiltinRule {
  std::string_view name;
  unsigned roles;
};

// In bash, reading a name also evaluates its subscript, a[$(cmd)] included,
// and arithmetic reads the values of variables as expressions.
constexpr BuiltinRule kBuiltins[] = {
    {"eval", kReadsCode},         {"let", kReadsCode},          {"trap", kReadsCode},
    {"alias", kReadsCode},        {"[[", kReadsCode},           {"read", kTakesNames},
    {"unset", kTakesNames},       {"mapfile", kTakesNames},     {"readarray", kTakesNames},
    {"getopts", kTakesNames},     {"wait", kTakesNames},        {"declare", kDeclares},
    {"typeset", kDeclares},       {"local", kDeclares},         {"export", kDeclares},
    {"readonly", kDeclares},      {"printf", kVariableOption},  {"test", kVariableTest},
    {"[", kVariableTest},         {"for", kLoopVariable},       {"select", kLoopVariable},
    {".", kSources},              {"source", kSources},
};

struct ProgramRule {
  std::string_view name;
  unsigned roles;
};

constexpr unsigned kWrapsShell = kCommandOption | kRunsCommand;

constexpr ProgramRule kPrograms[] = {
    // Shells.
    {"sh", kShell}, {"ash", kShell}, {"bash", kShell}, {"dash", kShell}, {"zsh", kShell}, {"ksh", kShell},
    {"mksh", kShell}, {"lksh", kShell}, {"pdksh", kShell}, {"oksh", kShell}, {"posh", kShell}, {"yash", kShell},
    {"hush", kShell}, {"rbash", kShell}, {"fish", kShell}, {"csh", kShell}, {"tcsh", kShell},
    // A command line for a shell by option, or made of the arguments.
    {"su", kWrapsShell}, {"runuser", kWrapsShell}, {"flock", kWrapsShell}, {"script", kCommandOption},
    {"ssh", kJoinsArguments}, {"rsh", kJoinsArguments}, {"watch", kJoinsArguments}, {"sg", kJoinsArguments},
    {"at", kJoinsArguments}, {"batch", kJoinsArguments}, {"parallel", kJoinsArguments},
    {"crontab", kJoinsArguments}, {"tmux", kJoinsArguments},
    // Another command among the arguments.
    {"command", kRunsCommand}, {"builtin", kRunsCommand}, {"exec", kRunsCommand}, {"time", kRunsCommand},
    {"coproc", kRunsCommand}, {"function", kRunsCommand}, {"env", kRunsCommand}, {"nohup", kRunsCommand},
    {"nice", kRunsCommand}, {"sudo", kRunsCommand}, {"doas", kRunsCommand}, {"find", kRunsCommand},
    {"timeout", kRunsCommand}, {"setsid", kRunsCommand}, {"stdbuf", kRunsCommand}, {"chroot", kRunsCommand},
    {"ionice", kRunsCommand}, {"taskset", kRunsCommand}, {"chrt", kRunsCommand}, {"busybox", kRunsCommand},
    {"fakeroot", kRunsCommand}, {"unbuffer", kRunsCommand}, {"strace", kRunsCommand}, {"ltrace", kRunsCommand},
    {"nsenter", kRunsCommand}, {"unshare", kRunsCommand}, {"screen", kRunsCommand}, {"pkexec", kRunsCommand},
    {"systemd-run", kRunsCommand}, {"xterm", kRunsCommand}, {"x-terminal-emulator", kRunsCommand},
    {"dbus-launch", kRunsCommand}, {"dbus-run-session", kRunsCommand},
    // xargs cuts its input at blanks and quotes unless told -0 or -d.
    {"xargs", kRunsCommand | kSplitsInput},
    // Programs that write the files their operands name.
    {"tee", kWritesFiles}, {"dd", kWritesFiles}, {"cp", kWritesFiles}, {"mv", kWritesFiles},
    {"install", kWritesFiles}, {"ln", kWritesFiles}, {"sponge", kWritesFiles},
};

// Interpreters whose program can start commands (system(), os.system, !cmd
// ...), so a file name among their arguments can reach a shell once more.
constexpr EvaluatorRule kEvaluators[] = {
    {.names = "awk gawk mawk nawk original-awk onetrue-awk goawk",
     .from = ProgramFrom::kProgramOperand,
     .code = "e",
     .file = "fE",
     .value = "vFilW",
     .attached = "dDLop",
     .flags = "bcCghMnNOPrsStVy",
     .code_long = "--source",
     .file_long = "--file --exec",
     .value_long = "--assign --field-separator --include --load"},
    {.names = "sed gsed",
     .from = ProgramFrom::kProgramOperand,
     .code = "e",
     .file = "f",
     .value = "l",
     .attached = "i",
     .flags = "bnrsuzE",
     .code_long = "--expression",
     .file_long = "--file",
     .value_long = "--line-length",
     .safe_long = "--sandbox",
     .permutes = true,
     .commands_by_e = true},
    {.names = "perl",
     .from = ProgramFrom::kScriptOperand,
     .code = "eE",
     .value = "I",
     .attached = "iDxmMF",
     .digits = "0lCdV",
     .flags = "acfhnpsStTuUvwWX"},
    {.names = "python pypy",
     .from = ProgramFrom::kScriptOperand,
     .code = "c",
     .file = "m",
     .value = "WXQ",
     .flags = "bBdEhiIOPqRsSuvVx",
     .reads_input = "i"},
    {.names = "ruby jruby truffleruby",
     .from = ProgramFrom::kScriptOperand,
     .code = "e",
     .value = "CIrE",
     .attached = "FKix",
     .digits = "0TW",
     .flags = "acdhlnpsSvwy"},
    {.names = "node nodejs bun",
     .from = ProgramFrom::kScriptOperand,
     .code = "ep",
     .value = "rC",
     .flags = "chiv",
     .reads_input = "i",
     .code_long = "--eval --print"},
    {.names = "php",
     .from = ProgramFrom::kScriptOperand,
     .code = "rRBE",
     .file = "fF",
     .value = "cdzSt",
     .flags = "aCehHilmnqsvw",
     .reads_input = "a",
     .code_long = "--run --process-begin --process-code --process-end",
     .file_long = "--file --process-file"},
    {.names = "lua luajit",
     .from = ProgramFrom::kScriptOperand,
     .code = "e",
     .value = "lj",
     .attached = "bO",
     .flags = "ivEW",
     .reads_input = "i"},
    {.names = "tclsh wish jimsh", .from = ProgramFrom::kScriptOperand},
    {.names = "expect",
     .from = ProgramFrom::kScriptOperand,
     .code = "c",
     .file = "f",
     .value = "D",
     .flags = "bdinNv",
     .reads_input = "i"},
    {.names = "vi vim nvim view vimdiff gvim gview gvimdiff rvim rview evim eview vimx nvi",
     .from = ProgramFrom::kOptionsOnly,
     .code = "c",
     .reads_input = "eE",
     .code_long = "--cmd",
     .plus_commands = true},
    {.names = "ex", .from = ProgramFrom::kOptionsOnly, .code = "c", .code_long = "--cmd", .plus_commands = true,
     .always_reads_input = true},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `name` is one of the space-separated words of `list`.
bool IsListed(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    const std::size_t space = list.find(' ');
    if (list.substr(0, space) == name) return true;
    if (space == kNowhere) break;
    list.remove_prefix(space + 1);
  }
  return false;
}

// sed text from s[i] up to and past the delimiter d, with backslash escapes;
// false when the delimiter never comes.
bool SkipDelimited(std::string_view s, std::size_t& i, char d) {
  while (i < s.size() && s[i] != d) i += s[i] == '\\' ? 2 : 1;
  if (i >= s.size()) return false;
  ++i;
  return true;
}

// A sed address at s[i]: a line number (or first~step), $, +N or ~N, or a
// regular expression /re/ or \cREc with its I and M flags. False when it
// cannot be followed.
bool SkipSedAddress(std::string_view s, std::size_t& i) {
  if (i >= s.size()) return true;
  if (IsDigit(s[i]) || s[i] == '+' || s[i] == '~') {
    ++i;
    while (i < s.size() && (IsDigit(s[i]) || s[i] == '~')) ++i;
  } else if (s[i] == '$') {
    ++i;
  } else if (s[i] == '/' || s[i] == '\\') {
    const bool slash = s[i] == '/';
    if (!slash && i + 1 >= s.size()) return false;
    const char d = slash ? '/' : s[i + 1];
    i += slash ? 1 : 2;
    if (!SkipDelimited(s, i, d)) return false;
    while (i < s.size() && (s[i] == 'I' || s[i] == 'M')) ++i;
  }
  return true;
}

void SkipSedBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

// Text to the end of the line, where a backslash before the line break
// carries it on (a, i, c, and file names).
void SkipSedLine(std::string_view s, std::size_t& i) {
  while (i < s.size() && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
}

// After the s at s[i - 1]: the two delimited parts and the flags. True when
// it runs a command (the e flag) or cannot be followed.
bool SedSubstituteRuns(std::string_view s, std::size_t& i) {
  if (i >= s.size() || s[i] == '\n' || s[i] == '\\') return true;
  const char d = s[i++];
  if (!SkipDelimited(s, i, d) || !SkipDelimited(s, i, d)) return true;
  while (i < s.size() && s[i] != ';' && s[i] != '\n' && s[i] != '}') {
    if (s[i] == 'e') return true;
    if (s[i] == 'w') {
      SkipSedLine(s, i);  // the rest of the line names a file
      return false;
    }
    ++i;
  }
  return false;
}

// One sed command after its addresses, at s[i]. True when it runs a
// command or cannot be followed.
bool SedCommandRuns(std::string_view s, std::size_t& i) {
  const char command = s[i++];
  switch (command) {
    case 'e':
      return true;
    case 's':
      return SedSubstituteRuns(s, i);
    case 'y': {
      if (i >= s.size()) return true;
      const char d = s[i++];
      return !SkipDelimited(s, i, d) || !SkipDelimited(s, i, d);
    }
    case 'a':
    case 'i':
    case 'c':
    case 'r':
    case 'R':
    case 'w':
    case 'W':
      SkipSedLine(s, i);
      return false;
    case ':':
    case 'b':
    case 't':
    case 'T':
    case 'v':
      // Labels end at a semicolon here even where sed reads on: what comes
      // after is then looked at as commands, never skipped.
      while (i < s.size() && s[i] != '\n' && s[i] != ';') ++i;
      return false;
    case 'q':
    case 'Q':
    case 'l':
    case 'L':
      SkipSedBlanks(s, i);
      while (i < s.size() && IsDigit(s[i])) ++i;
      return false;
    default:
      return std::string_view("{}=dDgGhHnNpPxzF").find(command) == kNowhere;
  }
}

}  // namespace

unsigned BuiltinRoles(std::string_view word) {
  for (const BuiltinRule& rule : kBuiltins) {
    if (rule.name == word) return rule.roles;
  }
  return 0;
}

std::string_view ProgramName(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  const std::string_view name = slash == kNowhere ? word : word.substr(slash + 1);
  std::size_t end = name.size();
  while (end > 0 && std::string_view("0123456789.-_").find(name[end - 1]) != kNowhere) --end;
  const bool versioned = end > 0 && name.substr(end).find_first_of("0123456789") != kNowhere;
  return versioned ? name.substr(0, end) : name;
}

unsigned ProgramRoles(std::string_view word) {
  const std::string_view name = ProgramName(word);
  if (name.empty()) return 0;
  for (const ProgramRule& rule : kPrograms) {
    if (rule.name == name) return rule.roles;
  }
  return FindEvaluator(word) != nullptr ? unsigned{kEvaluator} : 0u;
}

const EvaluatorRule* FindEvaluator(std::string_view word) {
  const std::string_view name = ProgramName(word);
  if (name.empty()) return nullptr;
  for (const EvaluatorRule& rule : kEvaluators) {
    if (IsListed(rule.names, name)) return &rule;
  }
  return nullptr;
}

bool SedProgramRunsCommands(std::string_view s) {
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && std::string_view(" \t\n;").find(s[i]) != kNowhere) ++i;
    if (i >= s.size()) return false;
    if (s[i] == '#') {
      SkipSedLine(s, i);
      continue;
    }
    if (!SkipSedAddress(s, i)) return true;
    SkipSedBlanks(s, i);
    if (i < s.size() && s[i] == ',') {
      ++i;
      SkipSedBlanks(s, i);
      if (!SkipSedAddress(s, i)) return true;
    }
    while (i < s.size() && (s[i] == '!' || s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) return true;  // an address without its command
    if (SedCommandRuns(s, i)) return true;
  }
}

bool IsListedLongOption(std::string_view list, std::string_view name) {
  if (name.size() < 3 || !name.starts_with("--")) return false;
  while (!list.empty()) {
    const std::size_t space = list.find(' ');
    if (list.substr(0, space).starts_with(name)) return true;
    if (space == kNowhere) break;
    list.remove_prefix(space + 1);
  }
  return false;
}

}  // namespace vexo
