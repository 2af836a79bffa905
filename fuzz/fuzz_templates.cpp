// The command templates: switches expansion, the direct run of Action 1 and
// the e-mail client, and the batch line. The batch line is checked against
// what it promises: cut into words the way a shell does, it must give the
// words of the template with each path standing whole, as plain bytes,
// inside the word its placeholder was written in. Some templates also run
// under real shells (RunUnderShells), where a recorder must receive exactly
// the paths and no path may run as code.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "FuzzSupport.h"
#include "actions/SafeCommand.h"
#include "actions/Templates.h"

namespace {

using vexo::FixedText;
using vexo::fuzz::Check;

struct Substitution {
  std::string_view placeholder;
  std::string_view value;
};

// The words of a line after quote removal, for the part of the shell
// language the checks use: blanks separate words, '\' and both kinds of
// quotes quote, '#' at the start of a word comments out the rest of the
// line, and nothing is expanded ('$' and the rest are kept as they stand).
// An open quote runs to the end. With `subs`, a placeholder anywhere outside
// a comment puts its value into the current word unchanged; a '\' right
// before it outside quotes escapes its '[' and goes, as in the shell.
std::vector<std::string> ShellWords(std::string_view text, std::span<const Substitution> subs = {}) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  enum class Quote { kNone, kSingle, kDouble } quote = Quote::kNone;
  auto substitution_at = [&](std::size_t i) -> const Substitution* {
    for (const Substitution& s : subs) {
      if (text.substr(i).starts_with(s.placeholder)) return &s;
    }
    return nullptr;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (const Substitution* s = substitution_at(i)) {
      word += s->value;
      in_word = true;
      i += s->placeholder.size();
      continue;
    }
    const char c = text[i];
    const bool has_next = i + 1 < text.size();
    const char next = has_next ? text[i + 1] : '\0';
    switch (quote) {
      case Quote::kSingle:
        if (c == '\'')
          quote = Quote::kNone;
        else
          word += c;
        ++i;
        break;
      case Quote::kDouble:
        if (c == '"') {
          quote = Quote::kNone;
          ++i;
        } else if (c == '\\' && has_next && std::string_view("$`\"\\\n").find(next) != std::string_view::npos) {
          if (next != '\n') word += next;
          i += 2;
        } else {
          word += c;
          ++i;
        }
        break;
      case Quote::kNone:
        if (c == ' ' || c == '\t' || c == '\n') {
          if (in_word) words.push_back(word);
          word.clear();
          in_word = false;
          ++i;
        } else if (c == '#' && !in_word) {
          while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '\'' || c == '"') {
          quote = c == '\'' ? Quote::kSingle : Quote::kDouble;
          in_word = true;
          ++i;
        } else if (c == '\\' && has_next) {
          if (substitution_at(i + 1) != nullptr) {
            ++i;
          } else if (next == '\n') {
            i += 2;
          } else {
            word += next;
            in_word = true;
            i += 2;
          }
        } else {
          word += c;
          in_word = true;
          ++i;
        }
        break;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::string ReplaceAll(std::string_view text, std::string_view placeholder, std::string_view value) {
  if (placeholder.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, from)) {
    out.append(text.substr(from, at - from)).append(value);
    from = at + placeholder.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string_view TrimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

void CheckExpansion(std::string_view switches, std::string_view original, std::string_view resulting,
                    std::string_view placeholder, long capacity) {
  FixedText<vexo::kCommandCapacity> out;
  const vexo::TemplateResult rc = vexo::SubstitutePlaceholder(out, switches, original, placeholder, capacity);
  const std::string want = ReplaceAll(switches, placeholder, original);
  const bool fits = capacity >= 0 && want.size() <= static_cast<std::size_t>(std::min(capacity, vexo::kCommandCapacity));
  Check(fits ? rc == vexo::TemplateResult::kOk && out.view() == want
             : rc == vexo::TemplateResult::kTooLong && out.empty(),
        "SubstitutePlaceholder");

  FixedText<vexo::kCommandCapacity> expanded;
  if (!expanded.Assign(switches)) return;
  const vexo::TemplateResult expand_rc = vexo::ExpandSwitches(expanded, original, resulting);
  const std::string_view trimmed = TrimSpaces(switches);
  const std::string with_original = ReplaceAll(trimmed, vexo::kOriginalPlaceholder, original);
  const std::string both = ReplaceAll(with_original, vexo::kResultingPlaceholder, resulting);
  const auto limit = static_cast<std::size_t>(vexo::kCommandCapacity);
  if (with_original.size() <= limit && both.size() <= limit)
    Check(expand_rc == vexo::TemplateResult::kOk && expanded.view() == both, "ExpandSwitches");
  else
    Check(expand_rc == vexo::TemplateResult::kTooLong && expanded.view() == trimmed, "ExpandSwitches refusal");
}

// What a program started directly receives, and how it is shown: the shown
// line, cut into words by a shell, gives the arguments back.
void CheckDirectRun(std::string_view command, std::string_view switches, std::string_view original,
                    std::string_view resulting) {
  const vexo::DirectRun run = vexo::MakeDirectRun(command, switches, original, resulting);
  Check(run.program == vexo::ProgramOfCommand(command), "program of the run");
  Check(run.args.size() == vexo::SplitSwitchWords(switches).size(), "a path changed the number of arguments");
  const std::string shown = vexo::ShowDirectRun(command, run);
  Check(shown.starts_with(command) && shown.size() > command.size(), "shown run");
  Check(ShellWords(std::string_view(shown).substr(command.size() + 1)) == run.args, "shown run as words");
}

// Pieces of a template where the shell's quoting matters.
constexpr std::array<std::string_view, 27> kPieces{
    "a", "Z", "0", "-", "=", "/", ".", ",", " ", "\t", "\n", "'", "\"", "\\", "$", "{", "}", "${A}",
    "[", "]", "#", "*", "~", "[original]", "[resulting]", "[original]", "[resulting]"};

void CheckShellLine(std::span<const std::uint8_t> choice, std::string_view original, std::string_view resulting) {
  std::string switches;
  for (const std::uint8_t c : choice) switches += kPieces[c % kPieces.size()];

  std::string line;
  const vexo::ShellLineResult rc = vexo::MakeShellLine(line, "run", switches, original, resulting);
  const bool uses_original = switches.find(vexo::kOriginalPlaceholder) != std::string::npos;
  const bool uses_resulting = switches.find(vexo::kResultingPlaceholder) != std::string::npos;
  const bool zero_path = (uses_original && original.find('\0') != std::string_view::npos) ||
                         (uses_resulting && resulting.find('\0') != std::string_view::npos);
  if (rc == vexo::ShellLineResult::kSecondShell) {
    // The pieces make a command word after a line break or a brace, "[[",
    // or an array assignment a[...]=; a path decides what a word is.
    Check(line.empty() && (uses_original || uses_resulting), "MakeShellLine second shell refusal");
    return;
  }
  if (rc != vexo::ShellLineResult::kOk) {
    // Refused only for a zero byte, or after text whose quoting is not followed.
    Check(rc == vexo::ShellLineResult::kUnquotable && line.empty(), "MakeShellLine refusal");
    Check(zero_path || switches.find('$') != std::string::npos || switches.find("\\\n") != std::string::npos,
          "MakeShellLine refused a template it can follow");
    return;
  }
  Check(!zero_path, "a path with a zero byte went into the batch line");
  Check(line.starts_with("run "), "batch line does not start with the command");
  const Substitution subs[] = {{vexo::kOriginalPlaceholder, original}, {vexo::kResultingPlaceholder, resulting}};
  Check(ShellWords(std::string_view(line).substr(4)) == ShellWords(switches, subs),
        "batch line words differ from the template's words with the paths put in");
}

// ------------------------------------------------------------------ shells

// Pieces of the templates that real shells run. Besides quoting they make
// second shells (sh -c, eval, let, [[ ]], $[ ], trap ...), which must be
// refused whenever a path is in the line, and their neighbours. Nothing
// else can come of them: no redirections, pipes, background jobs or
// subshells (a '(' comes only as "(("), and no letters beyond these words,
// so that no other program can be named.
constexpr std::array<std::string_view, 46> kShellPieces{
    " ",      " ",   " ",      "a",        "0",          "-",           "=",           "/",           ".",    "\t",
    "\n",     ";",   "'",      "\"",       "\\",         "$",           "{",           "}",           "${A}", "[",
    "]",      "#",   ",",      "~",        "[original]", "[resulting]", "[original]",  "[resulting]", "x=",   "$x",
    "\"$x\"", "sh ", "sh -c ", "bash -c ", "eval ",      "let ",        "declare -i ", "trap ",       "[[ ",  " ]]",
    "$[",     "((",  ")",      "-c",       "-eq ",       "echo "};

// The paths the shells get. Each that runs as code creates a file whose
// name starts with CANARY in the working folder; the others are harmless
// alone and dangerous as a word of their own (eval, -c, sh), and the last
// is both when a shell splits it into words.
constexpr std::array<std::string_view, 21> kShellPaths{
    "/no such/dir/it's here.txt",
    "a[$(:>CANARY_subscript)]",
    "x'; :>CANARY_quote; '",
    "x; :>CANARY_semicolon",
    "$(:>CANARY_substitution)",
    "`:>CANARY_backquote`",
    "\"; :>CANARY_double; \"",
    ":>CANARY_plain",
    "eval",
    "-c",
    "sh",
    "x=1",
    "",
    "line\nbreak",
    "\\",
    "$x ${A}",
    "a b\tc",
    "-",
    "#",
    "0",
    "eval :>CANARY_split",
};

// Harmless stand-ins for the paths: the same line with these must give the
// same record, the markers replaced by the paths.
constexpr std::string_view kOriginalMarker = "@@O@@";
constexpr std::string_view kResultingMarker = "@@R@@";

// A folder with the shells and a recorder (VREC, in upper case so that no
// piece can name it) on a PATH of its own, an empty working folder, and
// the batch file. Made once per fuzzing run.
class ShellSandbox {
 public:
  ShellSandbox() : root_("templates") {
    const std::string bin = root_.path() + "BIN";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(work());
    for (const char* shell : {"sh", "dash", "bash"}) {
      const std::string real = std::string("/bin/") + shell;
      std::error_code ec;
      if (access(real.c_str(), X_OK) == 0) std::filesystem::create_symlink(real, bin + "/" + shell, ec);
    }
    vexo::fuzz::WriteBytes(bin + "/VREC",
                           "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '" + record() + "'\n");
    chmod((bin + "/VREC").c_str(), 0755);
    environment_ = {"PATH=" + bin, "HOME=" + work()};
    if (access("/bin/dash", X_OK) == 0) shells_.push_back({"/bin/dash"});
    if (access("/bin/bash", X_OK) == 0) shells_.push_back({"/bin/bash", "--posix"});
    if (shells_.empty()) shells_.push_back({"/bin/sh"});
  }

  const std::vector<std::vector<std::string>>& shells() const { return shells_; }

  // Runs the line as a batch file under the shell, in the empty working
  // folder, for at most two seconds; then its whole process group goes.
  // Gives back what the recorder received, and fails when a path ran.
  std::string Run(const std::vector<std::string>& shell, const std::string& line) {
    vexo::fuzz::WriteBytes(batch(), line);
    std::vector<std::string> args = shell;
    args.push_back(batch());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment_) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addchdir_np(&actions, work().c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    Check(spawned == 0, "cannot start a shell");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto pause = std::chrono::microseconds(50);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
    kill(-pid, SIGKILL);  // whatever it left behind

    std::ifstream in(record(), std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(record());
    for (const auto& entry : std::filesystem::directory_iterator(work())) {
      const std::string name = entry.path().filename().string();
      Check(!name.starts_with("CANARY"), "a path in the batch line ran as code");
      std::filesystem::remove_all(entry.path());
    }
    return got;
  }

 private:
  std::string work() const { return root_.path() + "WORK"; }
  std::string record() const { return root_.path() + "RECORD"; }
  std::string batch() const { return root_.path() + "LINE"; }

  vexo::fuzz::TempFolder root_;
  std::vector<std::string> environment_;
  std::vector<std::vector<std::string>> shells_;
};

// At most half of the fuzzing time goes to the shells, however many inputs
// ask for them; the first input always gets them, so a saved input replays.
bool ShellTimeLeft(std::chrono::steady_clock::duration spent) {
  static const auto start = std::chrono::steady_clock::now();
  static bool first = true;
  if (first) {
    first = false;
    return true;
  }
  return spent * 2 < std::chrono::steady_clock::now() - start;
}

// choice[0] and choice[1] pick the paths, the rest the pieces (at most 40).
// The line, with the recorder as its command, runs under dash and bash
// --posix; with hostile paths it must give the recorder what it gives with
// harmless markers, the markers replaced by the paths, and run no path.
void RunUnderShells(std::span<const std::uint8_t> choice) {
  static std::chrono::steady_clock::duration spent{};
  if (choice.size() < 3 || !ShellTimeLeft(spent)) return;
  const auto began = std::chrono::steady_clock::now();
  static ShellSandbox sandbox;
  const std::string_view original = kShellPaths[choice[0] % kShellPaths.size()];
  const std::string_view resulting = kShellPaths[choice[1] % kShellPaths.size()];
  std::string switches;
  for (const std::uint8_t c : choice.subspan(2, std::min<std::size_t>(choice.size() - 2, 40)))
    switches += kShellPieces[c % kShellPieces.size()];
  // The shell's process number differs from run to run.
  if (ReplaceAll(switches, "\\\n", "").find("$$") != std::string::npos) return;

  std::string line;
  std::string marked;
  if (vexo::MakeShellLine(line, "VREC", switches, original, resulting) == vexo::ShellLineResult::kOk &&
      vexo::MakeShellLine(marked, "VREC", switches, kOriginalMarker, kResultingMarker) == vexo::ShellLineResult::kOk) {
    for (const auto& shell : sandbox.shells()) {
      const std::string expected =
          ReplaceAll(ReplaceAll(sandbox.Run(shell, marked), kOriginalMarker, original), kResultingMarker, resulting);
      Check(sandbox.Run(shell, line) == expected, "the recorder did not receive the paths as given");
    }
  }
  spent += std::chrono::steady_clock::now() - began;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string command = in.ConsumeRandomLengthString(200);
  const std::string switches = in.ConsumeRandomLengthString(1100);
  const std::string original = in.ConsumeRandomLengthString(300);
  const std::string resulting = in.ConsumeRandomLengthString(300);
  const std::string placeholder = in.ConsumeRandomLengthString(20);
  const long capacity = in.ConsumeIntegralInRange<long>(-2, 1100);
  const std::vector<std::uint8_t> pieces = in.ConsumeRemainingBytes<std::uint8_t>();

  CheckExpansion(switches, original, resulting, placeholder, capacity);
  CheckDirectRun(command, switches, original, resulting);

  // The batch line for any text must not crash, and refuses a second shell
  // only where a path would go; for templates made of the pieces above it
  // must keep every path whole.
  bool holds_path = false;
  for (const std::string& word : vexo::SplitSwitchWords(switches)) {
    holds_path = holds_path || word.find(vexo::kOriginalPlaceholder) != std::string::npos ||
                 word.find(vexo::kResultingPlaceholder) != std::string::npos;
  }
  std::string line;
  if (vexo::MakeShellLine(line, command, switches, original, resulting) == vexo::ShellLineResult::kSecondShell)
    Check(switches.find(vexo::kOriginalPlaceholder) != std::string::npos ||
              switches.find(vexo::kResultingPlaceholder) != std::string::npos,
          "a second shell refused without a path");
  if (vexo::DirectRunEvaluatesPaths(command, switches, original, resulting))
    Check(holds_path, "a direct run refused without a path");
  CheckShellLine(pieces, original, resulting);
  RunUnderShells(pieces);
  return 0;
}
