// The vexo command's pieces in-process, on string streams that may pose as
// a terminal: what the end-to-end runs cannot reach, since nothing there is
// a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "cli/Cli.h"
#include "cli/CliClock.h"
#include "cli/CliProgress.h"
#include "cli/CliPrompt.h"
#include "cli/Console.h"
#include "support/TempFolder.h"

namespace vexo::test {
namespace {

// The three string streams a StringConsole reads and writes in place of standard input, output and
// error.
struct Streams {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
};

// Streams first, so that they exist before the console refers to them.
class StringConsole : private Streams, public Console {
 public:
  StringConsole(std::string input, bool in_terminal, bool out_terminal = false, bool err_terminal = false)
      : Console(Streams::in, Streams::out, Streams::err, in_terminal, out_terminal, err_terminal) {
    // The input text is set after the Console is built, and reading then starts at its first
    // character.
    Streams::in.str(std::move(input));
  }
  std::string Out() const { return Streams::out.str(); }
  std::string Err() const { return Streams::err.str(); }
  // What is left unread of the input.
  std::string Unread() {
    std::string rest;
    // Reading up to a NUL character takes the whole unread remainder of input that holds no NUL.
    std::getline(Streams::in, rest, '\0');
    return rest;
  }
};

// ------------------------------------------------------------ message boxes

struct BoxCase {
  std::string caption;
  std::string text;
  // The single line FormatBox must return: the caption, ": " and the text, with a join only where
  // both are non-empty and the caption does not end in a colon.
  std::string shown;
};

class FormatBoxTable : public ::testing::TestWithParam<BoxCase> {};

TEST_P(FormatBoxTable, OneMessagePerBox) {
  EXPECT_EQ(FormatBox(GetParam().caption, GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, FormatBoxTable,
    ::testing::Values(BoxCase{"Wrong Key", "The Key In Force Does Not Fit This File: a.vxo",
                              "Wrong Key: The Key In Force Does Not Fit This File: a.vxo"},
                      // Captions keep their trailing spaces.
                      BoxCase{"ORIGINAL File Does NOT Exist  ", "a.txt", "ORIGINAL File Does NOT Exist  : a.txt"},
                      // A caption ending in a colon takes the text directly.
                      BoxCase{"Could Not Delete The File:  ", "/x/a.vxo", "Could Not Delete The File:  /x/a.vxo"},
                      BoxCase{"Nick/Key File Has Been DELETED: ", "/k/home.key",
                              "Nick/Key File Has Been DELETED: /k/home.key"},
                      BoxCase{"Ends With:", "t", "Ends With: t"},
                      BoxCase{"", "Text only", "Text only"}, BoxCase{"Caption only", "", "Caption only"},
                      // "\r\n" and a lone "\r" are each one line break.
                      BoxCase{"Two\r\nLines", "a\r\nb\r\rc", "Two\nLines: a\nb\n\nc"}));

struct AnswerCase {
  const char* name;
  bool in_terminal;
  bool force;
  std::string input;
  BoxResult answer;
  // For example, an empty first line answers No and leaves the next line, "y\n", unread, which
  // shows that exactly one line was consumed.
  std::string unread;  // input left after the question
};

class YesNoTable : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(YesNoTable, AsksOnlyATerminal) {
  const AnswerCase& c = GetParam();
  StringConsole console(c.input, c.in_terminal);
  CliPrompt prompt(console, c.force);
  // The text holds "\r\n" to check that the question shows it as one plain line break.
  EXPECT_EQ(prompt.MessageBox("The file\r\nexists.", "Replace?", BoxStyle::kYesNoExclamationDefaultNo), c.answer);
  EXPECT_EQ(console.Unread(), c.unread);
  if (c.force) {
    EXPECT_EQ(console.Err(), "");
  } else {
    // rfind from position 0 tests for a prefix: the question must begin standard error, caption
    // first.
    EXPECT_EQ(console.Err().rfind("Replace?: The file\nexists.\n", 0), 0u) << console.Err();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, YesNoTable,
    ::testing::Values(AnswerCase{"TerminalYes", true, false, "y\nnext\n", BoxResult::kYes, "next\n"},
                      AnswerCase{"TerminalYesWord", true, false, "Yes\r\n", BoxResult::kYes, ""},
                      AnswerCase{"TerminalNo", true, false, "n\n", BoxResult::kNo, ""},
                      AnswerCase{"TerminalEnterIsNo", true, false, "\ny\n", BoxResult::kNo, "y\n"},
                      AnswerCase{"TerminalEndOfInputIsNo", true, false, "", BoxResult::kNo, ""},
                      AnswerCase{"NotATerminalNeverReads", false, false, "y\n", BoxResult::kNo, "y\n"},
                      AnswerCase{"ForceNeverReads", true, true, "n\n", BoxResult::kYes, "n\n"},
                      AnswerCase{"ForceWithoutTerminal", false, true, "", BoxResult::kYes, ""}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(CliPrompt, AnOkBoxIsOneLineOnStandardError) {
  StringConsole console("", true);
  CliPrompt prompt(console, false);
  EXPECT_EQ(prompt.MessageBox("Can't Open File: /x", "Problem Opening ORIGINAL File", BoxStyle::kOkExclamation),
            BoxResult::kOk);
  // The OK box goes to standard error only, caption before text, and returns kOk without reading
  // input.
  EXPECT_EQ(console.Err(), "Problem Opening ORIGINAL File: Can't Open File: /x\n");
  EXPECT_EQ(console.Out(), "");
}

// A box that only reports success: at a terminal, or anywhere with -v;
// never with -q.
TEST(CliPrompt, SuccessIsToldAtATerminalOrWhenAskedFor) {
  const struct {
    bool err_is_terminal;
    Verbosity verbosity;
    bool told;
  } cases[] = {
      {true, Verbosity::kNormal, true},  {false, Verbosity::kNormal, false}, {false, Verbosity::kVerbose, true},
      {true, Verbosity::kQuiet, false},
  };
  for (const auto& c : cases) {
    // Only standard error's terminal flag varies, so a telling case comes either from a terminal
    // or from -v; with -q even a terminal gets nothing.
    StringConsole console("", false, false, c.err_is_terminal);
    CliPrompt prompt(console, false, c.verbosity);
    prompt.Show(PromptId::kDone, "Key Has Been Saved", "Success", BoxStyle::kOk);
    EXPECT_EQ(console.Err(), c.told ? "Success: Key Has Been Saved\n" : "") << c.err_is_terminal;
  }
}

// The terminal goes by a box's id: whatever its caption says, the same id
// gives the same lines and answer, and a caption borrowed from another box
// changes nothing.
TEST(CliPrompt, TheIdDecidesNotTheCaption) {
  const struct {
    PromptId id;
    BoxStyle style;
    BoxResult answer;
    const char* err;
  } cases[] = {
      {PromptId::kReplaceOutput, BoxStyle::kYesNoExclamationDefaultNo, BoxResult::kNo,
       "out.vxo exists (use --force to replace it)\n"},
      {PromptId::kReplaceSavedKey, BoxStyle::kYesNo, BoxResult::kNo, "out.vxo exists (use --force to replace it)\n"},
      {PromptId::kDeleteSavedKey, BoxStyle::kYesNo, BoxResult::kNo, "delete out.vxo? [y/N] "},
      {PromptId::kNoKey, BoxStyle::kOkExclamation, BoxResult::kOk,
       "no key given: use -k NICK, --key-stdin, or run at a terminal to be asked\n"},
      {PromptId::kDone, BoxStyle::kOk, BoxResult::kOk, ""},
      {PromptId::kNotice, BoxStyle::kOk, BoxResult::kOk, "Some Caption: Some Text\n"},
  };
  for (const auto& c : cases) {
    for (const char* caption : {"Some Caption", "RESULTING File ALREADY EXISTS", "Success"}) {
      // Standard input is a terminal only for the delete question, which is
      // then answered by an empty line.
      const bool terminal = c.id == PromptId::kDeleteSavedKey;
      StringConsole console(terminal ? "\n" : "", terminal, false, false);
      CliPrompt prompt(console, false);
      prompt.SetSubject("out.vxo");
      EXPECT_EQ(prompt.Show(c.id, "Some Text", caption, c.style), c.answer) << caption;
      std::string expected = c.err;
      // kNotice is the one id that shows its caption, so the expected text is built from the
      // caption in use.
      if (c.id == PromptId::kNotice) expected = std::string(caption) + ": Some Text\n";
      EXPECT_EQ(console.Err(), expected) << caption;
    }
  }
}

// Whatever a path or a header field holds, nothing reaches the terminal
// that it would act on.
TEST(CliPrompt, ControlCharactersFromOutsideAreEscaped) {
  // ESC, newline, tab and DEL become visible escapes, so a path cannot clear the screen or break a
  // line.
  EXPECT_EQ(Printable("a\x1b[2Jb\nc\td\x7f"), "a\\x1b[2Jb\\nc\\td\\x7f");
  // Bytes of a UTF-8 character pass through unchanged; only control characters are escaped.
  EXPECT_EQ(Printable("caf\xc3\xa9 ok"), "caf\xc3\xa9 ok");
  // The program's own line breaks stay line breaks; anything else is shown.
  EXPECT_EQ(TerminalLines("one\r\ntwo\rthree\nfour\x1b]0;x\x07"), "one\ntwo\nthree\\nfour\\x1b]0;x\\x07");
  // FormatBox escapes the text as well, so a path shown in a message cannot colour or move the
  // terminal.
  EXPECT_EQ(FormatBox("ORIGINAL File Does NOT Exist  ", "/tmp/\x1b[31mred"),
            "ORIGINAL File Does NOT Exist  : /tmp/\\x1b[31mred");
}

// --------------------------------------------------------------- the clock

TEST(CliClock, TheTestHookTakesOnlyAWholeDateAndTime) {
  const std::optional<LocalTime> t = ParseFixedTime(kFixedTimeText);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(FormatDate(*t), "2005-07-25");
  EXPECT_EQ(FormatTime(*t), "18:47:52");
  for (const char* bad : {"", "2005-07-25", "2005-07-25T18:47:52", "2005-13-25 18:47:52", "2005-07-00 18:47:52",
                          "2005-07-25 24:00:00", "2005-07-25 18:60:00", "05-07-25 18:47:52", "2005-07-25 18:47:5x",
                          "2005-07-25 18:47:52 "}) {
    // Anything but the exact date, one space, time shape is refused: a date or time missing, a 'T'
    // separator, a month, day, hour or minute out of range, a two-digit year, a non-digit, or a
    // trailing space.
    EXPECT_FALSE(ParseFixedTime(bad).has_value()) << bad;
  }
}

// ------------------------------------------------------------ progress bar

TEST(CliProgress, TheBarShowsBytesTotalAndRate) {
  // 500000 of 1000000 bytes fills 12 of the 24 bar cells; 0.5 MB in 0.5 seconds shows as 1.0 MB/s.
  EXPECT_EQ(CliProgress::Line("f.bin", 500000, 1000000, 0.5),
            "f.bin  [############............]  0.5 / 1.0 MB  1.0 MB/s");
  // With a total of 0 the bar stays empty and only the byte count is shown, with no total or rate.
  EXPECT_EQ(CliProgress::Line("f.bin", 0, 0, 0), "f.bin  [........................]  0.0 MB");
}

// ------------------------------------------------- commands at a terminal

class CliAtTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // A separate folder under the temporary one serves as the base folder given to RunCli.
    base_ = tmp_.folder() + "base/";
    ASSERT_EQ(mkdir(base_.c_str(), 0755), 0);
  }

  int Run(StringConsole& console, std::vector<std::string> args) {
    // Adds the program name as the first argument, as a real command line would have it.
    args.insert(args.begin(), "vexo");
    // A fixed time is passed in, so output that shows the date and time does not depend on the
    // clock.
    return RunCli(ProcessInputs{tmp_.path(), base_, args}, console, std::string(kFixedTimeText));
  }

  // Decrypts `vxo` into `into` with the key given on standard input.
  std::string DecryptWith(const std::string& vxo, const std::string& key, const std::string& into) {
    // The key comes from a non-terminal standard input, so no question is asked and the key is
    // read once.
    StringConsole console(key + "\n", false);
    EXPECT_EQ(Run(console, {"decrypt", vxo, "-o", into, "--key-stdin"}), 0) << console.Err();
    return TempFolder::ReadFile(into);
  }

  TempFolder tmp_;
  std::string base_;
};

TEST_F(CliAtTerminal, AKeyTypedForEncryptionIsAskedTwice) {
  const std::string doc = tmp_.WriteFile("doc.bin", Pattern(100));

  StringConsole differ("Abc1\nAbc2\n", true);
  // Two different typed keys end the run with exit code 3 before any output is made.
  EXPECT_EQ(Run(differ, {"encrypt", doc}), 3);
  EXPECT_NE(differ.Err().find("Key: Type the key again: vexo: the two keys typed differ\n"), std::string::npos)
      << differ.Err();
  EXPECT_FALSE(TempFolder::Exists(doc + ".vxo"));

  StringConsole agree("Abc1\nAbc1\n", true);
  EXPECT_EQ(Run(agree, {"encrypt", doc}), 0) << agree.Err();
  EXPECT_EQ(DecryptWith(doc + ".vxo", "Abc1", tmp_.Path("back.bin")), Pattern(100));
}

TEST_F(CliAtTerminal, AnExistingOutputIsReplacedOnlyOnYes) {
  const std::string doc = tmp_.WriteFile("doc.txt", "hello");
  struct Answer {
    std::string typed;
    int exit_code;
    bool replaced;
  };
  for (const Answer& a : {Answer{"n", 1, false}, Answer{"y", 0, true}}) {
    tmp_.WriteFile("doc.txt.vxo", "old");
    // Two key lines answer the two key questions; the third line answers the replace question.
    StringConsole console("Key1\nKey1\n" + a.typed + "\n", true);
    EXPECT_EQ(Run(console, {"encrypt", doc}), a.exit_code) << console.Err();
    EXPECT_NE(console.Err().find(doc + ".vxo exists; replace it? [y/N] "), std::string::npos) << console.Err();
    // "n" keeps the old output and exits with 1; "y" replaces it and exits with 0.
    EXPECT_EQ(TempFolder::ReadFile(doc + ".vxo") != "old", a.replaced) << a.typed;
  }
}

TEST_F(CliAtTerminal, AKeyNotSavedUnderTheHeadersNicknameIsAskedFor) {
  const std::string doc = tmp_.WriteFile("doc.txt", "hello");
  // The file is encrypted with a nickname whose key file is never saved, so decryption cannot load
  // it.
  ASSERT_EQ(EncryptDirectly(doc, tmp_.Path("doc.vxo"), "Typed9", "away.key"), JobResult::kOk);
  StringConsole console("Typed9\n", true);
  EXPECT_EQ(Run(console, {"decrypt", tmp_.Path("doc.vxo"), "-o", tmp_.Path("back.txt")}), 0) << console.Err();
  // The failed load is reported first, then the key is asked for at the terminal, and the typed
  // key decrypts the file.
  EXPECT_NE(console.Err().find("away.key: Does Key Exist? Error Trying To Read-Open Key\nKey for "),
            std::string::npos)
      << console.Err();
  EXPECT_EQ(TempFolder::ReadFile(tmp_.Path("back.txt")), "hello");
}

TEST_F(CliAtTerminal, AKeyIsShownToATerminalWithoutReveal) {
  StringConsole save("Home1\nHome1\n", true);
  ASSERT_EQ(Run(save, {"keys", "save", "home"}), 0) << save.Err();
  // Only standard output is a terminal here, and the saved key is printed there without --reveal.
  StringConsole show("", false, true);
  EXPECT_EQ(Run(show, {"keys", "show", "home"}), 0) << show.Err();
  EXPECT_EQ(show.Out(), "Home1\n");
}

TEST_F(CliAtTerminal, ProgressIsDrawnOnATerminalUnlessQuiet) {
  const std::string doc = tmp_.WriteFile("doc.bin", Pattern(25000));
  StringConsole loud("Key1\n", false, false, true);
  EXPECT_EQ(Run(loud, {"encrypt", doc, "--key-stdin"}), 0);
  // With standard error at a terminal the bar is redrawn after a carriage return on the same line.
  EXPECT_NE(loud.Err().find("\rdoc.bin  ["), std::string::npos) << loud.Err();
  // 25000 bytes is 0.025 MB, which shows as 0.0 with one decimal.
  EXPECT_NE(loud.Err().find(" / 0.0 MB"), std::string::npos) << loud.Err();
  EXPECT_NE(loud.Err().find(doc + ": Encryption Completed.  Bytes Processed = 25000\n"), std::string::npos);

  StringConsole quiet("Key1\n", false, false, true);
  // --force is needed because the first run left the output behind; with -q nothing at all reaches
  // standard error.
  EXPECT_EQ(Run(quiet, {"encrypt", doc, "--key-stdin", "--force", "-q"}), 0);
  EXPECT_EQ(quiet.Err(), "");
}

}  // namespace
}  // namespace vexo::test
