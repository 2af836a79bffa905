// The two safe forms of running a command: words for a direct start, and a
// shell line with every path quoted where it stands.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "actions/SafeCommand.h"
#include "support/TempFolder.h"
#include "platform/Process.h"

namespace vexo {
namespace {

using test::HostileNames;
using test::RecordOf;
using test::TempFolder;
using test::Visible;
using Words = std::vector<std::string>;

TEST(SplitSwitchWords, CutsLikeAShellWithoutExpansions) {
  const std::pair<std::string, Words> cases[] = {
      {"", {}},
      {"   ", {}},
      {"  /a   /b ", {"/a", "/b"}},
      {"\"/x y/z\" -q", {"/x y/z", "-q"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"\"\" x", {"", "x"}},
      {"'a b'", {"'a", "b'"}},
      {"a\tb", {"a", "b"}},
      {"--in=\"[original]\"", {"--in=[original]"}},
      {"\"open [resulting]", {"open [resulting]"}},
      {"a\\ b $x;y", {"a\\", "b", "$x;y"}},
  };
  for (const auto& [text, words] : cases) {
    EXPECT_EQ(SplitSwitchWords(text), words) << "switches \"" << text << "\"";
  }
}

TEST(SubstitutePaths, OnePassAndPathsNeverSearched) {
  EXPECT_EQ(SubstitutePaths("[original]=[resulting]", "[resulting]", "[original]"), "[resulting]=[original]");
  EXPECT_EQ(SubstitutePaths("x[Original][original", "o", "r"), "x[Original][original");
  EXPECT_EQ(SubstitutePaths("", "o", "r"), "");
}

TEST(ProgramOfCommand, QuotesAroundTheWholeCommandAreTakenOff) {
  EXPECT_EQ(ProgramOfCommand("\"/opt/my tools/run\""), "/opt/my tools/run");
  EXPECT_EQ(ProgramOfCommand("/usr/bin/run"), "/usr/bin/run");
  EXPECT_EQ(ProgramOfCommand("\"/opt/run\" -x"), "\"/opt/run\" -x");
  EXPECT_EQ(ProgramOfCommand("\""), "\"");
  EXPECT_EQ(ProgramOfCommand("\"\""), "");
  EXPECT_EQ(ProgramOfCommand(" /usr/bin/run"), " /usr/bin/run");
}

TEST(MakeDirectRun, EachPathStaysInTheWordItWasWrittenIn) {
  const std::string o = "/d/a \"b\" c.txt";
  const std::string r = "/d/x; y.vxo";
  const DirectRun run =
      MakeDirectRun("\"/opt/my tools/run\"", "/s [original] --out=[resulting] \"[original]x\" \"\"", o, r);
  EXPECT_EQ(run.program, "/opt/my tools/run");
  EXPECT_EQ(run.args, (Words{"/s", o, "--out=" + r, o + "x", ""}));
}

TEST(ShowDirectRun, QuotesOnlyTheArgumentsThatNeedIt) {
  DirectRun run{"/usr/bin/prog",
                {"-x", "/a b", "it's", "", "plain/path_1.txt", "caf\xC3\xA9", "a;b", "k=v,w:1@2%+"}};
  EXPECT_EQ(ShowDirectRun("/usr/bin/prog", run),
            "/usr/bin/prog -x '/a b' 'it'\\''s' '' plain/path_1.txt 'caf\xC3\xA9' 'a;b' k=v,w:1@2%+");
  EXPECT_EQ(ShowDirectRun("\"/opt/my run\"", DirectRun{"/opt/my run", {}}), "\"/opt/my run\" ");
}

TEST(ShellQuote, SingleQuotesWithQuotesWrittenOut) {
  EXPECT_EQ(ShellQuote("a b"), "'a b'");
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellQuote(""), "''");
}

TEST(MakeShellLine, WritesEachPathQuotedForWhereItStands) {
  struct Case {
    std::string command;
    std::string switches;
    std::string line;
  };
  const Case cases[] = {
      {"prog", "[original]", "prog '/o p'"},
      {"prog", "\"[original]\"", "prog \"\"'/o p'\"\""},
      {"prog", "'[original]'", "prog '''/o p'''"},
      {"prog", "--in=[original] \"--out=[resulting]\"", "prog --in='/o p' \"--out=\"'/r'\\''s'\"\""},
      {"prog", "\\[original]", "prog '/o p'"},
      {"prog", "\"\\[original]\"", "prog \"\\\\\"'/o p'\"\""},
      {"prog", "$[original]", "prog \\$'/o p'"},
      {"prog", "$\\[original]", "prog \\$'/o p'"},
      {"prog", "${HOME}/[original] $1[resulting]", "prog ${HOME}/'/o p' $1'/r'\\''s'"},
      {"prog", "[original] # [resulting]", "prog '/o p' # [resulting]"},
      {"prog", "a#[original]", "prog a#'/o p'"},
      {"prog", "( [original] ) ; { [resulting]; }", "prog ( '/o p' ) ; { '/r'\\''s'; }"},
      {"prog", "", "prog "},
      {"  cd /srv && \"/opt/my prog\"", "-v", "  cd /srv && \"/opt/my prog\" -v"},
      // The command's own quoting carries into the switches.
      {"echo \"x", "[original]\"", "echo \"x \"'/o p'\"\""},
      // The command is not a template.
      {"run[original]", "", "run[original] "},
  };
  for (const Case& c : cases) {
    std::string line = "stale";
    EXPECT_EQ(MakeShellLine(line, c.command, c.switches, "/o p", "/r's"), ShellLineResult::kOk);
    EXPECT_EQ(line, c.line) << "command \"" << c.command << "\" switches \"" << c.switches << "\"";
  }
}

TEST(MakeShellLine, RefusesWhereTheQuotingCannotBeFollowed) {
  const std::pair<std::string, std::string> cases[] = {
      {"prog", "$(cat [original])"},         {"prog", "\"$(cat [original])\""},  {"prog", "`cat [original]`"},
      {"prog", "${X:-[original]}"},          {"prog", "$'[original]'"},          {"prog", "$\\\n(cat [original])"},
      {"prog", "\"$\\\n(cat [original])\""}, {"prog", "<<EOF [original]"},       {"prog $(date)", "[original]"},
      {"prog", "$((1)) [resulting]"},        {"prog", "; ((x)) && [resulting]"},
  };
  for (const auto& [command, switches] : cases) {
    std::string line = "stale";
    EXPECT_EQ(MakeShellLine(line, command, switches, "/o", "/r"), ShellLineResult::kUnquotable)
        << "command \"" << command << "\" switches \"" << switches << "\"";
    EXPECT_EQ(line, "");
  }
  // Without a placeholder the user's own shell text is fine as it is.
  std::string line;
  EXPECT_EQ(MakeShellLine(line, "prog", "$(date) `id` ${X:-y}", "/o", "/r"), ShellLineResult::kOk);
  EXPECT_EQ(line, "prog $(date) `id` ${X:-y}");
  // A path holding a zero byte cannot be written at all.
  EXPECT_EQ(MakeShellLine(line, "prog", "[original]", std::string("a\0b", 3), "/r"), ShellLineResult::kUnquotable);
}

// Templates whose paths a shell would read a second time: as code (eval,
// trap, sh -c ...) or as arithmetic, where bash evaluates a subscript such
// as a[$(cmd)] (let, [[ ]], $[ ], declare -i ...). The construct stands in
// the command or in the switches, in every place a command word can take.
struct SecondShellCase {
  std::string command;
  std::string switches;
  ShellLineResult code = ShellLineResult::kSecondShell;
  bool safe_to_run = true;  // if it ever ran by mistake, it would touch nothing but the canaries
};

const SecondShellCase kSecondShellCases[] = {
    // Arithmetic.
    {"prog;", "echo $[ [original] ]", ShellLineResult::kUnquotable},
    {"prog", "\"$[1+[original]]\"", ShellLineResult::kUnquotable},
    {"prog", "x=[original]; echo $[x]"},
    {"prog", "x=[original]; echo $((x))"},
    {"prog", "x=[original]; ((x)) && [resulting]", ShellLineResult::kUnquotable},
    {"[[", "[original] -eq 0 ]]"},
    {"prog &&", "[[ [original] -lt 1 ]]"},
    {"let", "x=[original]"},
    {"let", "\"x=[original]\""},
    {"declare", "-i x=[original]"},
    {"typeset", "-i x; x=[original]"},
    {"f() { local", "-i x=[original]; }; f"},
    {"declare", "-ix x=[original]"},
    {"declare", "-n ref=[original]; echo $ref"},
    {"declare", "[original]=1"},
    {"a=(", "[[original]]=1 )"},
    {"prog;", "a[[original]]=1"},
    {"prog", "; x=[original]; echo ${a[x]}"},
    {"prog", "; x=[original]; echo ${!x}"},
    {"prog", "; x=[original]; echo ${x@P}"},
    {"read", "[original] < /dev/null"},
    {"printf", "-v x %s [original]"},
    {"test", "-v [original]"},
    {"unset", "[original]"},
    {"alias", "x=[original]"},
    // Code.
    {"eval", "cat [original]"},
    {"eval", "\"cat [original]\""},
    {"'e'val", "cat [original]"},
    {"trap", "\"echo [original]\" EXIT"},
    {"trap", "'echo '[original] 0"},
    {"sh", "-c \"cat [original]\""},
    {"bash", "-c 'cat \"$1\"' sh [original]"},
    {"dash", "-c \"echo [original]\""},
    {"zsh", "-c \"echo [original]\"", ShellLineResult::kSecondShell, false},
    {"ksh", "-c \"echo [original]\"", ShellLineResult::kSecondShell, false},
    {"/bin/sh", "-ec \"echo [original]\""},
    {"/usr/bin/env", "sh -c \"echo [original]\""},
    {"busybox", "sh -c \"echo [original]\"", ShellLineResult::kSecondShell, false},
    {"nohup", "sh -x -c \"echo [original]\""},
    {"exec", "bash --norc -c \"echo [original]\""},
    {"command", "sh -c \"echo [original]\""},
    {"timeout", "5 sh -c \"echo [original]\""},
    {"xargs", "-0 sh -c 'echo \"$@\"' sh [original] < /dev/null"},
    {"prog;", "X=[original] sh -c 'echo $X'"},
    {"prog", "[original] | sh"},
    {"echo", "[original] | bash -s"},
    {"echo", "[original] | sh -"},
    {"sh", "<(echo [original])"},
    {"sh", "-o errexit < /dev/null; echo [original]"},  // errexit is no script file
    {"find", ". -exec sh -c 'echo {}' \\; [original]"},
    {"env", "-S \"sh -c 'echo [original]'\""},
    {"dbus-launch", "sh -c \"echo [original]\"", ShellLineResult::kSecondShell, false},
    {".", "<(echo [original])"},
    {"echo", "[original] | parallel", ShellLineResult::kSecondShell, false},
    {"ssh", "host cat [original]", ShellLineResult::kSecondShell, false},
    {"watch", "cat [original]", ShellLineResult::kSecondShell, false},
    {"su", "-c \"cat [original]\" root", ShellLineResult::kSecondShell, false},
    {"flock", "/tmp/lock -c \"cat [original]\"", ShellLineResult::kSecondShell, false},
    {"prog;", "PS4=[original]; set -x; echo"},
    {"prog;", "BASH_ENV=[original] bash script.sh"},
    // A path in a variable split into the words of a command picks the
    // command: a file named "eval x" would run x.
    {"x=1;", "x=[original]; $x"},
    {"x=1;", "x=[original]; ${x} y"},
    {"for", "f in [original]; do $f; done"},
    {"f() { $1; };", "f [original]"},
    {"set", "-- [original]; $@"},
    {"echo", "[original] | { read -r x; $x; }"},
    {"export", "X=[original]; nohup $X"},
    // The construct after each kind of place where a command word starts.
    {"true", "&& eval [original]"},
    {"false", "|| eval [original]"},
    {"prog", "| eval [original]"},
    {"prog", "& eval [original]"},
    {"prog", "\neval [original]"},
    {"prog", "; ( eval [original] )"},
    {"prog", "; { eval [original]; }"},
    {"!", "eval [original]"},
    {"if", "true; then eval [original]; fi"},
    {"if", "false; then :; else eval [original]; fi"},
    {"if", "false; then :; elif eval [original]; then :; fi"},
    {"for", "f in [original]; do eval \"$f\"; done"},
    {"while", "eval [original]; do break; done"},
    {"case", "[original] in *) eval \"x\";; esac"},
    {"X=1", "eval [original]"},
    {">/dev/null", "eval [original]"},
    {"2>&1", "eval [original]"},
    {"time", "eval [original]"},
    {"builtin", "eval [original]"},
    {"f() { eval \"$1\"; };", "f [original]"},
    {"function", "f { eval \"$1\"; }; f [original]"},
    // The quoting is lost after the placeholder, and a second shell stands
    // somewhere past it.
    {"prog", "[original] \"$(eval echo x)\""},
    {"prog", "[original] `sh -c x`"},
    {"prog", "[original] ${X:-$(declare -i y)}"},
    {"prog", "[original] \"$(awk 'BEGIN{}')\""},
    // An interpreter of another language given its program in the line: the
    // program can run the name (system(), os.system ...). Matched by the
    // name of the program, with its folder and version.
    {"awk", "\"BEGIN{system(ARGV[1])}\" [original]"},
    {"/usr/bin/mawk", "-F: '{print $1}' [original]"},
    {"gawk", "-f lib.awk -e 'BEGIN{system(ARGV[1])}' [original]"},
    {"awk", "-v f=[original] 'BEGIN{system(f)}'"},
    {"busybox", "awk 'BEGIN{system(ARGV[1])}' [original]", ShellLineResult::kSecondShell, false},
    {"echo", "'BEGIN{system(ARGV[1])}' | awk -f - [original]"},
    {"perl", "-e 'system $ARGV[0]' [original]"},
    {"perl5.36", "-ne 'print' [original]"},
    {"perl", "-le 'print' [original]"},
    {"perl", "-I lib -e 'system $ARGV[0]' [original]"},
    {"python3", "-c 'import os,sys; os.system(sys.argv[1])' [original]"},
    {"/usr/bin/python3.11", "-Bc 'import subprocess,sys; subprocess.run(sys.argv[1], shell=True)' [original]"},
    {"echo", "[original] | python3"},
    {"python3", "- [original] < /dev/null"},
    {"ruby", "-e 'system ARGV[0]' [original]", ShellLineResult::kSecondShell, false},
    {"node", "-e 'require(\"child_process\").execSync(process.argv[1])' [original]"},
    {"node", "--eval='0' [original]"},
    {"php", "-r 'system($argv[1]);' [original]", ShellLineResult::kSecondShell, false},
    {"lua5.4", "-e 'os.execute(arg[1])' [original]", ShellLineResult::kSecondShell, false},
    {"echo", "[original] | tclsh"},
    {"expect", "-c 'system [lindex $argv 0]' [original]", ShellLineResult::kSecondShell, false},
    {"env", "perl -e 'system $ARGV[0]' [original]"},
    {"find", ". -name x -exec awk 'BEGIN{system(ARGV[1])}' [original] \\;"},
    {"xterm", "-e python3 -c 'pass' [original]", ShellLineResult::kSecondShell, false},
    // sed with an e command, or with a program it cannot be told about.
    {"sed", "-n '1e cat' [original]"},
    {"sed", "'s/.*/echo &/e' [original]"},
    {"sed", "-e 's/x/y/' -e '$!N; e' [original]"},
    {"sed", "[original] -e 1p --expression='1e date'"},
    {"echo", "[original] | sed e"},
    {"sed", "\"s/^/[original]/\" /dev/null"},
    {"sed", "\"$X\" [original]"},
    {"echo", "'1e date' > p.sed; sed -f - [original] < p.sed"},
    // vi and its kin given Ex commands, or reading them from standard input.
    {"vim", "-es -c '!cat %' [original]", ShellLineResult::kSecondShell, false},
    {"vi", "'+!cat %' [original]", ShellLineResult::kSecondShell, false},
    {"nvim", "--cmd 'source x' [original]", ShellLineResult::kSecondShell, false},
    {"ex", "[original] < /dev/null", ShellLineResult::kSecondShell, false},
    // A command word made from an expansion or a function of the line,
    // which may be eval.
    {"x=eval;", "\"$x\" [original]"},
    {"x=sh;", "echo [original] | \"$x\""},
    {"prog;", "\"$EDITOR\" [original]", ShellLineResult::kSecondShell, false},
    {"env", "\"$X\" [original]"},
    {"set", "-- eval [original]; \"$@\""},
    {"f() { \"$@\"; };", "f eval [original]"},
    {"f() { \"$1\" \"$2\"; };", "f eval [original]"},
    {"function", "f { \"$@\"; }; f eval [original]"},
    {"f() { echo \"$1\"; };", "f [original]"},
    // A file the line writes and runs with a shell, ., an interpreter or
    // as a program, in either order.
    {"echo", "[original] > s.sh; sh s.sh"},
    {"echo", "[original] > s.sh; . ./s.sh"},
    {"printf", "'%s\\n' [original] >> s.sh; source s.sh"},
    {"echo", "[original] | tee s.sh >/dev/null; bash ./s.sh"},
    {"echo", "[original] | dd of=s.sh 2>/dev/null; sh s.sh"},
    {"sh", "s.sh; echo [original] > s.sh"},
    {"echo", "\"import os; os.system('[original]')\" > s.py; python3 s.py"},
    {"f=s.sh;", "echo [original] > \"$f\"; sh s.sh"},
    {"echo", "[original] > s.sh; chmod +x s.sh; ./s.sh"},
    // xargs cuts what it reads at blanks and quotes unless given -0 or -d.
    {"printf", "'%s\\n' [original] | xargs touch"},
    {"echo", "[original] | xargs -n 1 echo"},
    {"echo", "[original] | nohup xargs -r echo"},
    {"xargs", "-a list.txt echo [original]"},
};

TEST(MakeShellLine, RefusesAPathThatASecondShellWouldRead) {
  for (const SecondShellCase& c : kSecondShellCases) {
    std::string line = "stale";
    const ShellLineResult rc = MakeShellLine(line, c.command, c.switches, "/o p", "/r");
    EXPECT_EQ(rc, c.code) << "command \"" << Visible(c.command) << "\" switches \"" << Visible(c.switches) << "\"";
    EXPECT_EQ(line, "");
  }
}

// What such a path might be: the path itself decides what a word is.
TEST(MakeShellLine, RefusesWhereThePathItselfMakesASecondShell) {
  const struct {
    std::string switches;
    std::string original;
    std::string resulting;
  } cases[] = {
      {"; [original] [resulting]", "eval", "touch x"},           {"; [original] [resulting]", "/bin/sh", "-c"},
      {"; sh [original] [resulting]", "-c", "touch x"},          {"; sh [original]", "-s", ""},
      {"; env [original] bash x.sh", "BASH_ENV=$(touch x)", ""},
      {"; python3 [original] [resulting]", "-c", "import os"},
      {"; awk -f [original] data.txt", "-", ""},
      {"; [original] [resulting] 'BEGIN{}'", "/usr/bin/env", "awk"},
  };
  for (const auto& c : cases) {
    std::string line;
    EXPECT_EQ(MakeShellLine(line, "prog", c.switches, c.original, c.resulting), ShellLineResult::kSecondShell)
        << c.switches << " with " << c.original << ", " << c.resulting;
    // The same template with harmless paths runs.
    EXPECT_EQ(MakeShellLine(line, "prog", c.switches, "/d/o", "/d/r"), ShellLineResult::kOk) << c.switches;
  }
}

// Close to the constructs above, and fine: a path that one shell passes on
// as an argument, a shell running a script file, the builtins' names as
// plain arguments, a comment. REC is the recorder, which must receive
// exactly `records`.
struct NeighbourCase {
  std::string command;
  std::string switches;
  std::function<Words(const std::string&, const std::string&)> records;
};

std::vector<NeighbourCase> NeighbourCases() {
  auto o = [](const std::string& o, const std::string&) { return Words{o}; };
  auto r = [](const std::string&, const std::string& r) { return Words{r}; };
  auto both = [](const std::string& o, const std::string& r) { return Words{o, r}; };
  return {
      {"REC", "[original]", o},
      {"echo", "[original] >/dev/null; REC [resulting]", r},
      {"cat", "-- [original] 2>/dev/null; REC [resulting]", r},
      {"sh", "REC [original] [resulting]", both},
      {"sh", "-e -- REC [original]", o},
      {"bash", "-o errexit REC [original]", o},
      {"grep", "-c x [original] >/dev/null 2>&1; REC [resulting]", r},
      {"grep", "-w eval [original] >/dev/null 2>&1; REC [original]", o},
      {"echo", "eval let trap declare -i [[ >/dev/null; REC [original]", o},
      {"REC", "-c [original] [resulting]",
       [](auto& o, auto& r) {
         return Words{"-c", o, r};
       }},
      {"echo", "'$[x]' \"[[\" '((' >/dev/null && REC [original]", o},
      {"export", "X=[original]; REC \"$X\" [resulting]", both},
      {"true;", "X=[original]; REC \"$X\"", o},
      {"true;", "X=[original]; \"$X\" 2>/dev/null; $HOME/no-such-program 2>/dev/null; REC \"$X\"", o},
      {"read", "-r line < /dev/null; REC [original]", o},
      {"test", "-f [original] || REC [resulting]", r},
      {"[", "-n \"x[original]\" ] && REC [original]", o},
      {"env", "LC_ALL=C REC [original]", o},
      {"find", "[original] -name x -size 0 >/dev/null 2>&1; REC [resulting]", r},
      {"nohup", "REC [resulting]", r},
      {"printf", "'%s\\n' [original] >/dev/null; REC [resulting]", r},
      {"REC", "[original] # eval [resulting] | sh -c", o},
      {"REC", "[original] 2>&1 > /dev/null | cat >/dev/null; REC [resulting]", r},
      {"printf", "'%s\\0' [original] | xargs -0 REC", o},
      {"printf", "'%s\\0' [resulting] | xargs --null REC [original]", both},
      {"sed", "-n 's/a/b/p' -- [original] 2>/dev/null; REC [original]", o},
      {"echo", "[original] > /dev/null; sh REC [resulting]", r},
      {"grep", "-e awk -e python3 -- [original] >/dev/null 2>&1; REC [resulting]", r},
  };
}

std::string WithRecorder(std::string text, const std::string& recorder) {
  for (std::size_t at; (at = text.find("REC")) != std::string::npos;) text.replace(at, 3, recorder);
  return text;
}

TEST(MakeShellLine, NeighboursOfSecondShellsAreKept) {
  for (const NeighbourCase& c : NeighbourCases()) {
    std::string line;
    EXPECT_EQ(MakeShellLine(line, c.command, c.switches, "/o p", "/r"), ShellLineResult::kOk)
        << "command \"" << c.command << "\" switches \"" << c.switches << "\"";
  }
}

// Interpreters running the user's own program file, and programs whose
// program text cannot run a command, get the paths as plain arguments:
// both started directly and through the batch file.
TEST(MakeShellLine, InterpretersRunningAProgramFileAreKept) {
  const std::pair<std::string, std::string> cases[] = {
      {"python3", "script.py [original] [resulting]"},
      {"/usr/bin/python3.11", "-u -W ignore script.py [original]"},
      {"python3", "-m json.tool [original]"},
      {"perl", "-w script.pl -e [original]"},  // -e belongs to the script
      {"perl", "-I lib -i.bak script.pl [original]"},
      {"awk", "-f prog.awk [original]"},
      {"gawk", "--file=prog.awk -- [original]"},
      {"mawk", "-F : -f prog.awk v=1 [original]"},
      {"sed", "-n s/a/b/p [original]"},
      {"sed", "-nf edit.sed [original]"},
      {"sed", "\"y/abc/xyz/;2,3N;/x/!d;s/e/E/g\" [original]"},
      {"sed", "\"1a see you\" [original]"},
      {"sed", "--sandbox s/x/y/e [original]"},
      {"vim", "[original]"},
      {"vim", "+42 -R [original]"},
      {"node", "app.js [original]"},
      {"tclsh", "script.tcl [original]"},
      {"grep", "-e awk [original]"},
      {"ls", "-l /usr/bin/perl [original]"},
  };
  for (const auto& [command, switches] : cases) {
    std::string line;
    EXPECT_EQ(MakeShellLine(line, command, switches, "/o p", "/r"), ShellLineResult::kOk) << command << " " << switches;
    EXPECT_FALSE(DirectRunEvaluatesPaths(command, switches, "/o p", "/r")) << command << " " << switches;
  }
}

// What only a batch line can do, and what stays fine there.
TEST(MakeShellLine, LineFormsNextToTheRefusedOnesAreKept) {
  const std::pair<std::string, std::string> cases[] = {
      {"prog", "[original] > out.txt; sh post.sh [resulting]"},  // writes one file, runs another
      {"prog", "[original] 2>/dev/null >&2; sh post.sh"},
      {"printf", "'%s\\n' [original] | xargs -d '\\n' prog"},
      {"printf", "'%s\\0' [original] | xargs -r0 prog"},
      {"printf", "'%s\\0' [original] | xargs --delimiter=x prog"},
      {"\"$HOME/bin/tool\"", "[original]"},  // an expansion only in the folder
      {"f() { prog; };", "f; prog [original]"},
      {"true", "|| prog [original]"},
      {"x=1;", "\"$x\" 2>/dev/null; prog [original]"},
  };
  for (const auto& [command, switches] : cases) {
    std::string line;
    EXPECT_EQ(MakeShellLine(line, command, switches, "/o p", "/r"), ShellLineResult::kOk) << command << " " << switches;
  }
}

// Started directly, an interpreter given its program as an argument is
// refused like a shell given -c.
TEST(DirectRunEvaluatesPaths, RefusesInterpretersGivenTheirProgram) {
  const std::pair<std::string, std::string> cases[] = {
      {"awk", "\"BEGIN{system(ARGV[1])}\" [original]"},
      {"/usr/bin/gawk", "-e \"BEGIN{}\" [original]"},
      {"perl", "-e \"system $ARGV[0]\" [original]"},
      {"perl5.36", "-lne print [original]"},
      {"python3.11", "-c \"import os,sys; os.system(sys.argv[1])\" [original]"},
      {"ruby", "-e \"system ARGV[0]\" [original]"},
      {"node", "--print 0 [original]"},
      {"php", "-r \"system($argv[1]);\" [original]"},
      {"lua", "-e \"os.execute(arg[1])\" [original]"},
      {"sed", "-n \"1e cat\" [original]"},
      {"sed", "s/x/y/e [original]"},
      {"vim", "-es -c \"!cat %\" [original]"},
      {"vi", "+!date [original]"},
      {"env", "LC_ALL=C awk \"{print}\" [original]"},
      {"python3", "[original] [resulting]"},  // see below with "-c"
  };
  for (const auto& [command, switches] : cases) {
    const bool path_option = switches.starts_with("[original]");
    EXPECT_EQ(DirectRunEvaluatesPaths(command, switches, "/o p", "/r"), !path_option) << command << " " << switches;
    EXPECT_TRUE(DirectRunEvaluatesPaths(command, switches, "-c", "import os")) << command << " " << switches;
  }
}

TEST(DirectRunEvaluatesPaths, RefusesShellsGivenAScriptString) {
  const struct {
    std::string command;
    std::string switches;
    bool refused;
  } cases[] = {
      {"/bin/sh", "-c \"cat [original]\"", true},
      {"sh", "-c \"cat [original]\"", true},
      {"bash", "-c \"cat $1\" sh [original]", true},
      {"/usr/bin/dash", "-ec \"cat [original]\"", true},
      {"zsh", "-c \"cat [original]\"", true},
      {"ksh", "-c \"cat [original]\"", true},
      {"\"/opt/my shells/bash\"", "-xc \"cat [original]\"", true},
      {"busybox", "sh -c \"cat [original]\"", true},
      {"/usr/bin/env", "sh -c \"cat [original]\"", true},
      {"env", "FOO=1 bash -c \"cat [original]\"", true},
      {"nohup", "sh -c \"cat [original]\"", true},
      {"xargs", "-0 sh -c \"cat [original]\"", true},
      {"su", "-c \"cat [original]\"", true},
      {"flock", "/tmp/lock --command \"cat [original]\"", true},
      {"ssh", "host cat [original]", true},
      {"watch", "cat [original]", true},
      {"env", "-S \"sh -c 'cat [original]'\"", true},
      {"xterm", "-e sh -c \"cat [original]\"", true},
      {"env", "BASH_ENV=[original] bash script.sh", true},
      {"sh", "[original] [resulting]", false},  // see below with "-c"
      {"sh", "script.sh [original]", false},
      {"bash", "-e script.sh [original] [resulting]", false},
      {"sh", "-c \"echo hello\"", false},  // no path
      {"grep", "-c x [original]", false},
      {"echo", "[original]", false},
      {"cat", "-- [original]", false},
      {"env", "FOO=1 prog [original]", false},
      {"eval", "[original]", false},  // no program of that name reads code
      {"xterm", "-e prog [original]", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirectRunEvaluatesPaths(c.command, c.switches, "/o p", "/r"), c.refused)
        << "command " << c.command << " switches " << c.switches;
  }
  EXPECT_TRUE(DirectRunEvaluatesPaths("sh", "[original] [resulting]", "-c", "touch x"));
  EXPECT_TRUE(DirectRunEvaluatesPaths("env", "[original] bash x.sh", "BASH_ENV=$(touch x)", ""));
}

// The shells a batch line may meet: /bin/sh, and bash in its POSIX mode
// where it is installed (it is /bin/sh on some systems).
std::vector<std::vector<std::string>> Shells() {
  std::vector<std::vector<std::string>> shells{{"/bin/sh", "-c"}};
  const std::string bash = FindProgram("bash");
  if (!bash.empty()) shells.push_back({bash, "--posix", "-c"});
  return shells;
}

// Run by a real shell, every hostile path arrives as exactly the bytes of
// the word it was written in, and nothing else runs.
TEST(MakeShellLine, RealShellsReceiveEachPathByteForByte) {
  TempFolder tmp;
  const std::vector<std::string> names = HostileNames(tmp.folder());
  using Expect = std::function<Words(const std::string&, const std::string&)>;
  const std::pair<std::string, Expect> templates[] = {
      {"[original] [resulting]",
       [](auto& o, auto& r) {
         return Words{o, r};
       }},
      {"\"[original]\" \"[resulting]\"",
       [](auto& o, auto& r) {
         return Words{o, r};
       }},
      {"'[original]' '[resulting]'",
       [](auto& o, auto& r) {
         return Words{o, r};
       }},
      {"--in=[original] \"--out=[resulting].bak\"",
       [](auto& o, auto& r) {
         return Words{"--in=" + o, "--out=" + r + ".bak"};
       }},
      {"\\[original] \"\\[resulting]\"",
       [](auto& o, auto& r) {
         return Words{o, "\\" + r};
       }},
      {"$\\[original]", [](auto& o, auto&) { return Words{"$" + o}; }},
      {"$[original] \"$[resulting]\" ${NOT_SET_HERE}x",
       [](auto& o, auto& r) {
         return Words{"$" + o, "$" + r, "x"};
       }},
      {"\"a  b\" [original]x'[resulting]'y",
       [](auto& o, auto& r) {
         return Words{"a  b", o + "x" + r + "y"};
       }},
      {"[original] # [resulting]", [](auto& o, auto&) { return Words{o}; }},
      {"[original]; printf '%s\\0' [resulting]",
       [](auto& o, auto& r) {
         return Words{o, r};
       }},
  };
  for (const auto& shell : Shells()) {
    for (const auto& [tmpl, expect] : templates) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& o = names[i];
        const std::string& r = names[(i + 5) % names.size()];
        std::string line;
        ASSERT_EQ(MakeShellLine(line, "printf '%s\\0'", tmpl, o, r), ShellLineResult::kOk);
        std::vector<std::string> args(shell.begin() + 1, shell.end());
        args.push_back(line);
        const auto out = RunAndCapture(shell[0], args, std::chrono::seconds(10), 1 << 16);
        ASSERT_TRUE(out.has_value()) << shell[0] << " failed on " << Visible(line);
        EXPECT_EQ(Visible(*out), Visible(RecordOf(expect(o, r))))
            << shell[0] << ", template " << tmpl << ", line " << Visible(line);
      }
    }
  }
  EXPECT_EQ(test::CanariesIn(tmp.folder()), Words{});
}

// Run by real shells with hostile paths, each neighbour hands the recorder
// exactly its paths, each second shell is refused, and nothing else runs.
// Plain bash joins the shells here: it evaluates what its POSIX mode does
// and more. The shells take turns, so that each pair of paths runs once.
TEST(MakeShellLine, HostilePathsNeverRunNextToSecondShells) {
  TempFolder tmp;
  const test::ArgRecorder recorder(tmp, "bin/record");
  const Words names = HostileNames(tmp.folder());
  auto shells = Shells();
  const std::string bash = FindProgram("bash");
  if (!bash.empty()) shells.push_back({bash, "-c"});
  auto run = [](const std::vector<std::string>& shell, const std::string& line) {
    std::vector<std::string> args(shell.begin() + 1, shell.end());
    args.push_back(line);
    RunAndCapture(shell[0], args, std::chrono::seconds(10), 1 << 16);
  };
  std::size_t turn = 0;
  for (const NeighbourCase& c : NeighbourCases()) {
    const std::string command = WithRecorder(c.command, recorder.program());
    const std::string switches = WithRecorder(c.switches, recorder.program());
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string& o = names[i];
      const std::string& r = names[(i + 4) % names.size()];
      const auto& shell = shells[turn++ % shells.size()];
      std::string line;
      ASSERT_EQ(MakeShellLine(line, command, switches, o, r), ShellLineResult::kOk) << c.command << " " << c.switches;
      run(shell, line);
      EXPECT_EQ(Visible(recorder.WaitForRecord(1000).value_or("(no record)")), Visible(RecordOf(c.records(o, r))))
          << shell[0] << " " << shell[1] << ", line " << Visible(line);
    }
  }
  for (const SecondShellCase& c : kSecondShellCases) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::string line;
      const ShellLineResult rc = MakeShellLine(line, c.command, c.switches, names[i], names[(i + 4) % names.size()]);
      EXPECT_NE(rc, ShellLineResult::kOk) << c.command << " " << c.switches << " with " << Visible(names[i]);
      if (rc == ShellLineResult::kOk && c.safe_to_run) {
        for (const auto& shell : shells) run(shell, line);
      }
    }
  }
  EXPECT_EQ(test::CanariesIn(tmp.folder()), Words{});
}

// Whatever shell text surrounds the placeholders, the paths must not change
// how it is read: run with hostile paths, a random template gives exactly
// what it gives with harmless marker paths, the markers replaced by the
// paths. Redirections and '*' are left out of the alphabet: a path that
// names a file to write, or that completes a pattern, changes what happens
// without changing how the text is read.
TEST(MakeShellLine, RandomTemplatesReadTheSameWhateverThePaths) {
  TempFolder tmp;
  const std::vector<std::string> names = HostileNames(tmp.folder());
  // Placeholders, blanks and plain letters come more often, so that most
  // texts are valid shell.
  const std::string pieces[] = {"[original]", "[original]", "[resulting]", "[resulting]", " ",  " ", " ",
                                "a",          "x",          "\"",          "'",           "\\", "$", "#",
                                ";",          "|",          "&",           "(",           ")",  "{", "}",
                                "=",          "\t",         "\n",          "`",           "[",  "]", "\\\n"};
  const std::string kO = "@@O@@";
  const std::string kR = "@@R@@";
  auto replace_all = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
    return text;
  };
  std::mt19937 random(20240611);  // fixed, so that a failure can be replayed
  int compared = 0;
  for (int round = 0; round < 150; ++round) {
    std::string tmpl;
    const int length = 1 + static_cast<int>(random() % 10);
    for (int k = 0; k < length; ++k) tmpl += pieces[random() % std::size(pieces)];
    // The shell's own process number differs from run to run, and a
    // backslash at the very end is read differently by one shell depending
    // on line breaks elsewhere in the text.
    if (replace_all(tmpl, "\\\n", "").find("$$") != std::string::npos || tmpl.back() == '\\') continue;
    const std::string& o = names[round % names.size()];
    const std::string& r = names[(round * 7 + 3) % names.size()];
    std::string marked;
    std::string hostile;
    if (MakeShellLine(marked, "printf '%s\\0'", tmpl, kO, kR) != ShellLineResult::kOk) continue;
    ASSERT_EQ(MakeShellLine(hostile, "printf '%s\\0'", tmpl, o, r), ShellLineResult::kOk);
    for (const auto& shell : Shells()) {
      auto run = [&](const std::string& line) {
        std::vector<std::string> args(shell.begin() + 1, shell.end());
        args.push_back(line);
        return RunAndCapture(shell[0], args, std::chrono::seconds(10), 1 << 16);
      };
      const std::optional<std::string> expected = run(marked);
      const std::optional<std::string> got = run(hostile);
      if (expected) {
        ++compared;
        ASSERT_TRUE(got.has_value()) << shell[0] << " failed on " << Visible(hostile);
        EXPECT_EQ(Visible(*got), Visible(replace_all(replace_all(*expected, kO, o), kR, r)))
            << shell[0] << ", template " << Visible(tmpl) << ", line " << Visible(hostile);
      } else {
        EXPECT_FALSE(got.has_value()) << shell[0] << ", template " << Visible(tmpl);
      }
    }
  }
  EXPECT_GT(compared, 50);
  EXPECT_EQ(test::CanariesIn(tmp.folder()), Words{});
}

}  // namespace
}  // namespace vexo
