// The Email button's core: its refusals, the desktop's mail program and
// the configured e-mail client.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ActionTestSupport.h"
#include "actions/SafeCommand.h"
#include "app/Email.h"
#include "app/ProgramState.h"
#include "support/TempFolder.h"
#include "settings/Settings.h"
#include "support/ScriptedPrompt.h"

namespace vexo {
namespace {

using test::ArgRecorder;
using test::RecordOf;
using test::ScopedPath;
using test::ScriptedPrompt;
using test::TempFolder;
using test::Visible;
using Words = std::vector<std::string>;
using namespace std::chrono_literals;

// Fixture for the Email tests. Each test starts with an existing encrypted file as RESULTING, an
// ORIGINAL path that is never written, and, unless SetClient is called, the desktop mail program
// as the route.
class EmailTest : public ::testing::Test {
 protected:
  // The attachment name holds a blank, so the tests also check that a path with a space stays one
  // argument. The diagnostic test expects it to be shown single-quoted.
  EmailTest() {
    ResolveFolders(state_, test::BaseFolderAt(tmp_));
    attachment_ = tmp_.WriteFile("report 1.txt.vxo", "encrypted");
    state_.resulting_path.Assign(attachment_);
    state_.original_path.Assign(tmp_.Path("report 1.txt"));
  }
  // The client is read from the two saved text settings, not from fields of the state. Setting
  // email_pref to 1 picks the client over xdg-email. An empty command or empty switches is refused
  // later as not designated.
  void SetClient(const std::string& command, const std::string& switches) {
    SaveText(state_, TextSetting::kAlternateEmailCmdBase, command);
    SaveText(state_, TextSetting::kAlternateEmailCmdSwitches, switches);
    state_.email_pref = 1;
  }

  // Declared first, so the temporary folder is built before the state that resolves its folders
  // inside it, and is destroyed last.
  TempFolder tmp_;
  ProgramState state_;
  ScriptedPrompt prompt_;
  std::string attachment_;
};

// With no RESULTING path, SendEmail stops at the first check: one OK box and kNoFile.
TEST_F(EmailTest, NoResultingFileNamed) {
  state_.resulting_path.Clear();
  prompt_.ExpectCaption("File To-Be-Attached Has Not Been Designated");
  EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kNoFile);
  ASSERT_EQ(prompt_.shown().size(), 1u);
  EXPECT_EQ(prompt_.shown()[0].text,
            "In order to send a file as an email attachement,\r\n"
            "you must first encrypt a file so that the encrypted\r\n"
            "version of the file is showing in Edit 2, the lower\r\n"
            "edit box, also known as RESULTING FILE\r\n");
  EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kOk);
}

// Both routes are tried. With pref 1 and no client saved, the answer is still kFileMissing rather
// than kNotDesignated, so the file check runs before the client settings are read. The box text is
// the missing path itself.
TEST_F(EmailTest, ResultingFileMissing) {
  const std::string gone = tmp_.Path("deleted.vxo");
  state_.resulting_path.Assign(gone);
  for (int pref : {0, 1}) {
    state_.email_pref = pref;
    prompt_.ExpectCaption("File Does Not Exist");
    EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kFileMissing);
  }
  ASSERT_EQ(prompt_.shown().size(), 2u);
  EXPECT_EQ(prompt_.shown()[0].text, gone);
  EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kOk);
}

// Worked cases: "//report.vxo" finds the slash at index 1 and keeps "report.vxo". "/report.vxo"
// finds no slash past index 0 and keeps everything. A trailing slash leaves an empty name.
TEST(AttachmentDisplayName, PartAfterTheLastSlashFromTheSecondByteOn) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/docs/report.vxo", "report.vxo"},
      {"report.vxo", "report.vxo"},
      {"/report.vxo", "/report.vxo"},  // the first byte is never looked at
      {"//report.vxo", "report.vxo"},
      {"/d/folder/", ""},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(AttachmentDisplayName(path), name) << path;
  // The desktop hand-off passes the whole path as one word after --attach, blank included, with no
  // quoting.
  const MailHandOff handoff = DesktopMailHandOff("/d/a b.vxo");
  EXPECT_EQ(handoff.program, "xdg-email");
  EXPECT_EQ(handoff.args, (Words{"--attach", "/d/a b.vxo"}));
  EXPECT_EQ(handoff.display_name, "a b.vxo");
}

// The recorder stands in for xdg-email once its folder is searched. The diagnostic flag is set but
// no box appears, because only the client route shows it.
TEST_F(EmailTest, DesktopMailProgramGetsTheAttachmentAndNoDiagnostic) {
  ArgRecorder xdg_email(tmp_, "bin/xdg-email");
  ScopedPath path(tmp_.Path("bin"));
  state_.ema1_diagnostic = 1;  // shown for the client only
  EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kStarted);
  const auto record = xdg_email.WaitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, RecordOf({"--attach", attachment_}));
  EXPECT_TRUE(prompt_.shown().empty());
}

// An empty folder as the search path means no xdg-email is found. The user gets an exclamation box
// naming the package and the client option.
TEST_F(EmailTest, DesktopMailProgramMissingIsReported) {
  std::filesystem::create_directories(tmp_.Path("empty"));
  ScopedPath path(tmp_.Path("empty"));
  prompt_.ExpectCaption("Cannot Start The Mail Program");
  EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kCannotStart);
  ASSERT_EQ(prompt_.shown().size(), 1u);
  EXPECT_EQ(prompt_.shown()[0].text,
            "xdg-email Could Not Be Started. Install xdg-utils, Or Choose 'Use Email Client Below' In The "
            "Settings Dialog.");
  EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kOkExclamation);
}

// Each case leaves the command or the switches empty, and each is refused the same way. Here the
// long sentence is the caption and the short one is the text.
TEST_F(EmailTest, ClientNotDesignatedWhenCommandOrSwitchesEmpty) {
  const std::pair<const char*, const char*> cases[] = {{"", "[resulting]"}, {"/usr/bin/mailer", ""}, {"", ""}};
  for (const auto& [command, switches] : cases) {
    SetClient(command, switches);
    prompt_.ExpectCaption(
        "Please Visit The 'Settings' Dialog Box and Designate The Email Client (Command and Switches).");
    EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kNotDesignated);
    EXPECT_EQ(prompt_.shown().back().text, "Email Client Has Not Been Designated");
    EXPECT_EQ(prompt_.shown().back().style, BoxStyle::kOk);
  }
  // Missing files read as empty.
  std::filesystem::remove(state_.alternate_email_cmd_base_path.str());
  // A settings file that has been removed counts as an empty command.
  prompt_.ExpectCaption(
      "Please Visit The 'Settings' Dialog Box and Designate The Email Client (Command and Switches).");
  EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kNotDesignated);
}

// The command is quoted because the recorder's path holds a blank. Leading and trailing blanks in
// the switches are dropped, and "attachment=[resulting]" stays one word.
TEST_F(EmailTest, ClientGetsHostileNamesByteForByte) {
  ArgRecorder client(tmp_, "bin/mail client");
  SetClient("\"" + client.program() + "\"", "  -compose \"attachment=[resulting]\" [original]  ");
  const Words names = test::HostileNames(tmp_.folder());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The RESULTING file must exist; the hostile names go in as ORIGINAL.
    const std::string r = tmp_.WriteFile("r" + std::to_string(i), "x");
    state_.resulting_path.Assign(r);
    state_.original_path.Assign(names[i]);
    EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kStarted);
    const auto record = client.WaitForRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(Visible(*record), Visible(RecordOf({"-compose", "attachment=" + r, names[i]})))
        << "ORIGINAL " << Visible(names[i]);
  }
  // No hostile name caused a canary file to be made.
  EXPECT_EQ(test::CanariesIn(tmp_.folder()), Words{});
}

// Here the hostile name is the attachment itself, so the file must exist. It reaches the client as
// a single unchanged argument.
TEST_F(EmailTest, ClientWithHostileAttachmentName) {
  ArgRecorder client(tmp_, "bin/mailer");
  SetClient(client.program(), "[resulting]");
  const std::string hostile = tmp_.WriteFile("-a; b $(c) `d` 'q\" \n\xFF*.vxo", "x");
  state_.resulting_path.Assign(hostile);
  EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kStarted);
  const auto record = client.WaitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(Visible(*record), Visible(RecordOf({hostile})));
}

// A shell given a script string with -c, directly or through env, would read the paths a second
// time. This is refused as kUnquotable with the second-shell text, and nothing starts.
TEST_F(EmailTest, ClientHandingTheFileToAShellStringIsRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"/bin/sh", "-c \"mail -a [resulting] [original]\""},
      {"env", "bash -c 'mail -a \"$1\"' sh [original]"},
  };
  // The RESULTING file must exist, so the hostile name goes in as ORIGINAL.
  state_.original_path.Assign("x'; touch " + tmp_.folder() + "CANARY1; '");
  for (const auto& [command, switches] : cases) {
    SetClient(command, switches);
    prompt_.ExpectCaption(std::string(kUnquotableCaption));
    EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kUnquotable) << command << " " << switches;
    EXPECT_EQ(prompt_.shown().back().text, kSecondShellText);
    EXPECT_EQ(prompt_.shown().back().style, BoxStyle::kOkExclamation);
  }
  EXPECT_EQ(test::CanariesIn(tmp_.folder()), Words{});
}

// A shell running a script file, with no -c, passes the attachment on as a plain argument.
TEST_F(EmailTest, ClientShellRunningAScriptFileGetsTheAttachment) {
  ArgRecorder client(tmp_, "bin/mailer");
  SetClient("/bin/sh", client.program() + " -a [resulting]");
  EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kStarted);
  const auto record = client.WaitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, RecordOf({"-a", attachment_}));
}

// Switches without a placeholder are passed as they are, so "/a" is one argument and no file is
// attached.
TEST_F(EmailTest, ClientSwitchesSlashAOnlyPassNoFile) {
  ArgRecorder client(tmp_, "bin/mailer");
  SetClient(client.program(), "/a");
  EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kStarted);
  const auto record = client.WaitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, RecordOf({"/a"}));
}

// The box shows the command as saved, then each argument. Only the attachment is quoted, because
// of its blank, and the extra blanks in the switches are gone.
TEST_F(EmailTest, ClientDiagnosticShowsTheCommandAsReadAndTheArguments) {
  ArgRecorder client(tmp_, "bin/mailer");
  SetClient(client.program(), "  -a [resulting] ");
  state_.ema1_diagnostic = 1;
  prompt_.ExpectCaption("Final Assembled String");
  EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kStarted);
  ASSERT_TRUE(client.WaitForRecord().has_value());
  ASSERT_EQ(prompt_.shown().size(), 1u);
  EXPECT_EQ(prompt_.shown()[0].text, client.program() + " -a '" + attachment_ + "'");
  EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kOk);
}

// Leading blanks are not trimmed from the command, so no program of that name exists and the start
// fails.
TEST_F(EmailTest, ClientCommandIsUsedAsReadLeadingSpacesIncluded) {
  ArgRecorder client(tmp_, "bin/mailer");
  SetClient("  " + client.program(), "[resulting]");
  // No program is named "  /...": nothing starts, and the user is told which
  // command could not be started.
  prompt_.ExpectCaption("Cannot Start The Email Client");
  EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kCannotStart);
  ASSERT_EQ(prompt_.shown().size(), 1u);
  EXPECT_EQ(prompt_.shown()[0].text, "  " + client.program() +
                                         "\r\nCould Not Be Started. Please Check The Email Client Command In The "
                                         "'Settings' Dialog.");
  EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kOkExclamation);
}

// There are 600 switch bytes plus two copies of a path longer than 200 bytes. The file exists, so
// the refusal is about length and not a missing file.
TEST_F(EmailTest, ClientCommandLineOverTheLimitIsRefused) {
  SetClient("/usr/bin/mailer", std::string(600, 's') + " [resulting] [resulting]");
  state_.resulting_path.Assign(tmp_.WriteFile(std::string(200, 'n'), "x"));
  prompt_.ExpectCaption("Command Line Too Long");
  EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kTooLong);
}

// In decrypt mode the file would leave unprotected: asked first, No by
// default; No sends nothing, by either route.
TEST_F(EmailTest, TheDecryptedFileIsSentOnlyAfterAYes) {
  // The decrypted file is sent through xdg-email, which here is the recorder.
  ArgRecorder xdg_email(tmp_, "bin/xdg-email");
  ScopedPath path(tmp_.Path("bin"));
  state_.mode = kDecryptMode;
  prompt_.ExpectCaption(std::string(kSendUnprotectedCaption), BoxResult::kNo);
  EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kDeclined);
  ASSERT_EQ(prompt_.shown().size(), 1u);
  EXPECT_EQ(prompt_.shown()[0].id, PromptId::kSendUnprotected);
  EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kYesNoExclamationDefaultNo);
  EXPECT_EQ(prompt_.shown()[0].text,
            "The RESULTING File Is The DECRYPTED File. It Will Be Sent Unprotected. Send It Anyway?");
  // A short wait with no record shows that the No answer started nothing.
  EXPECT_FALSE(xdg_email.WaitForRecord(300).has_value());

  // The same question answered Yes starts the mail program.
  prompt_.ExpectCaption(std::string(kSendUnprotectedCaption), BoxResult::kYes);
  EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kStarted);
  EXPECT_TRUE(xdg_email.WaitForRecord().has_value());

  // Encrypt mode sends the encrypted file without a question.
  state_.mode = kEncryptMode;
  // No new box appears, so the count stays at the two shown above.
  EXPECT_EQ(SendEmail(state_, prompt_), ActionResult::kStarted);
  EXPECT_EQ(prompt_.shown().size(), 2u);
}

// Watched, a mail program that starts is handed back, so the window can
// tell when it ends in failure; its name and the box's caption come along.
TEST_F(EmailTest, AWatchedMailProgramIsHandedBack) {
  // Writes an executable shell script into bin and returns its path. Mode 0755 lets the program
  // search start it.
  auto script = [this](const std::string& name, const std::string& body) {
    std::filesystem::create_directories(tmp_.Path("bin"));
    const std::string p = tmp_.WriteFile("bin/" + name, "#!/bin/sh\n" + body);
    chmod(p.c_str(), 0755);
    return p;
  };
  // This xdg-email starts successfully and then ends with status 3.
  script("xdg-email", "exit 3\n");
  ScopedPath path(tmp_.Path("bin"));
  // Passing a MailWatch makes SendEmail hand back the running program instead of leaving it
  // unwatched.
  MailWatch watch;
  EXPECT_EQ(SendEmail(state_, prompt_, &watch), ActionResult::kStarted);
  ASSERT_NE(watch.program, nullptr);
  EXPECT_EQ(watch.name, "xdg-email");
  EXPECT_EQ(watch.caption, std::string(kMailProgramFailedCaption));
  while (watch.program->Poll() == WatchedProgram::State::kRunning) std::this_thread::sleep_for(10ms);
  // The poll loop ran until the script ended, so its exit status is known: 3.
  EXPECT_EQ(watch.program->exit_status(), 3);

  // The client route, watched the same way, carries its own failure caption.
  SetClient(script("mailer", "exit 1\n"), "[resulting]");
  MailWatch client;
  EXPECT_EQ(SendEmail(state_, prompt_, &client), ActionResult::kStarted);
  ASSERT_NE(client.program, nullptr);
  EXPECT_EQ(client.caption, std::string(kEmailClientFailedCaption));
  // Neither route shows a box when it starts. Any report of failure is left to whoever holds the
  // watch.
  EXPECT_TRUE(prompt_.shown().empty());
}

}  // namespace
}  // namespace vexo
