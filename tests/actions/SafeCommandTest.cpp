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
    EXPECT_EQ(MakeShellLine(line, c.command, c.switches, "/o p", "/r's"), kShellLineOk);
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
    EXPECT_EQ(MakeShellLine(line, command, switches, "/o", "/r"), kShellLineUnquotable)
        << "command \"" << command << "\" switches \"" << switches << "\"";
    EXPECT_EQ(line, "");
  }
  // Without a placeholder the user's own shell text is fine as it is.
  std::string line;
  EXPECT_EQ(MakeShellLine(line, "prog", "$(date) `id` ${X:-y}", "/o", "/r"), kShellLineOk);
  EXPECT_EQ(line, "prog $(date) `id` ${X:-y}");
  // A path holding a zero byte cannot be written at all.
  EXPECT_EQ(MakeShellLine(line, "prog", "[original]", std::string("a\0b", 3), "/r"), kShellLineUnquotable);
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
        ASSERT_EQ(MakeShellLine(line, "printf '%s\\0'", tmpl, o, r), kShellLineOk);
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
    if (MakeShellLine(marked, "printf '%s\\0'", tmpl, kO, kR) != kShellLineOk) continue;
    ASSERT_EQ(MakeShellLine(hostile, "printf '%s\\0'", tmpl, o, r), kShellLineOk);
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
