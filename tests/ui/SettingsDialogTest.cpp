/*
 * Tests the Settings dialog (CSetDlg) against a program state started in a temporary folder. They
 * check the dialog's texts, that check boxes save at once while text boxes wait for OK, and how
 * the default mail client is viewed and loaded. Desktop points PATH, HOME and the XDG folders into
 * the test's own folder, so that a fake xdg-mime script and desktop entry stand in for the
 * desktop, and puts the old environment back when it is destroyed. Each test builds a Fixture,
 * which runs the start-up, creates the dialog and reads the one-value-per-file settings the dialog
 * writes. The scripted prompt records every message box, so a test can require that none appeared.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "UiTestSupport.h"
#include "app/ProgramState.h"
#include "app/StartUp.h"
#include "ui/SetDlg.h"

using namespace vexo;
using vexo::test::ScriptedPrompt;
using vexo::test::TempDir;

namespace {

// The dialog looks for the default mail client through xdg-mime and the
// desktop entries; each test points both into its own folder.
class Desktop {
 public:
  // Each variable's old value is kept before it is overwritten, as nullopt when it was unset, so
  // the destructor can restore absence as well as values.
  explicit Desktop(const TempDir& dir) : dir_(dir) {
    for (const char* name : {"PATH", "HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME"}) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    // The folders must exist before the variables name them; with PATH holding only the empty bin
    // folder, no xdg-mime can be found until MailClient writes one there.
    for (const char* sub : {"bin", "home", "config", "data/applications", "system"})
      std::filesystem::create_directories(dir.folder() + sub);
    setenv("PATH", (dir.folder() + "bin").c_str(), 1);
    setenv("HOME", (dir.folder() + "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.folder() + "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.folder() + "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (dir.folder() + "system").c_str(), 1);
  }
  // An originally unset variable is unset again rather than set to an empty string, which would
  // not mean the same to programs that read it.
  ~Desktop() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  // Writes an xdg-mime script that always answers with the test entry's name, and the entry itself
  // under XDG_DATA_HOME/applications; exec goes into the Exec line as given, so quotes and field
  // codes such as %u reach the dialog unchanged.
  void MailClient(const std::string& exec) const {
    const std::string script =
        dir_.Write("bin/xdg-mime", "#!/bin/sh\necho vexo-test-mail.desktop\n");
    // Without the execute bit the script found on PATH could not be run, and the lookup would act
    // as if no client existed.
    chmod(script.c_str(), 0755);
    dir_.Write("data/applications/vexo-test-mail.desktop",
               "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=" + exec + "\n");
  }

 private:
  // A reference, so the TempDir must outlive this object; Fixture keeps this true by declaring dir
  // before desktop.
  const TempDir& dir_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

class SettingsDialogTest : public QObject {
  Q_OBJECT

  struct Fixture {
    // Members are built in this order and destroyed in reverse: the dialog goes first and the
    // folder last, so the environment is restored while the folder still exists.
    TempDir dir;
    Desktop desktop{dir};
    std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
    ScriptedPrompt prompt;
    std::unique_ptr<CSetDlg> dlg;

    Fixture() {
      // The start-up runs before the dialog is built, so the dialog opens on the settings that
      // start-up loaded and wrote; the working folder is a "cwd" subfolder and the base folder is
      // the temporary folder.
      StartUpCore(*state, ProcessInputs{dir.folder() + "cwd", dir.folder(), {"vexosafe"}});
      dlg = std::make_unique<CSetDlg>(*state, prompt);
    }
    void Open() { dlg->ShowModeless(); }
    QCheckBox* Box(int id) const { return dlg->ControlAs<QCheckBox>(id); }
    QLineEdit* Edit(int id) const { return dlg->ControlAs<QLineEdit>(id); }
    // Assumes the control is a button; click() emits the same signals a user's click would, so the
    // dialog's handlers run synchronously before the next check.
    void Click(int id) const { qobject_cast<QAbstractButton*>(dlg->Control(id))->click(); }
    // Reads through the dialog's own text accessor, so mnemonic ampersands stay in the result, as
    // the expected texts below show.
    QString Text(int id) const { return QString::fromStdString(dlg->GetDlgItemText(id)); }
    // The whole content of one setting file under settings/ in the base folder, the form the
    // dialog writes each value in.
    std::string Setting(const char* name) const { return TempDir::Read(dir.folder() + "settings/" + name); }
    bool HasSetting(const char* name) const {
      return std::filesystem::exists(dir.folder() + "settings/" + name);
    }
  };

 private slots:
  // IDs 1 and 2 are OK and Cancel; every caption is compared with its mnemonic marker, and each of
  // the four text boxes must have an accessible name and a 1000-character limit.
  void everyControlIsThere() {
    Fixture f;
    f.Open();
    QCOMPARE(f.dlg->windowTitle(), QStringLiteral("[ 4 ]  Settings"));
    const std::pair<int, const char*> texts[] = {
        {1, "&OK"},
        {2, "&Cancel"},
        {IDC_SET_MINIHELP, "&MiniHelp"},
        {IDC_SET_USE_NOTEPAD, "Use &NOTEPAD.Exe For MiniHelp"},
        {IDC_SET_USE_MAPI, "Use M&API"},
        {IDC_SET_USE_EMAIL_CLIENT, "Use &Email Client Below"},
        {IDC_SET_VIEW_DEFAULT_CLIENT, "&View Default Client"},
        {IDC_SET_LOAD_DEFAULT_CLIENT, "&Load Default Client"},
        {IDC_SET_COMMAND_LABEL, "Comman&d"},
        {IDC_SET_SWITCHES_LABEL, "S&witches"},
        {IDC_SET_A1_COMMAND_LABEL, "A&1 Command"},
        {IDC_SET_A1_SWITCHES_LABEL, "A1 Swi&tches"},
        {IDC_SET_USE_PROCESS_CMD, "Use &Process.Cmd,  Command (Batch) File"},
    };
    for (const auto& [id, text] : texts) QCOMPARE(f.Text(id), QString::fromUtf8(text));
    QVERIFY(f.dlg->ControlAs<QPushButton>(1)->isDefault());
    QVERIFY(f.dlg->ControlAs<QLabel>(IDC_SET_DEFAULT_CLIENT_LINE) != nullptr);
    QCOMPARE(f.dlg->findChild<QGroupBox*>(QStringLiteral("emailGroup"))->title(),
             QStringLiteral(" Outbound Email Integration "));
    QCOMPARE(f.dlg->findChild<QGroupBox*>(QStringLiteral("actionsGroup"))->title(), QStringLiteral("Actions"));
    for (int id : {IDC_SET_EMAIL_COMMAND, IDC_SET_EMAIL_SWITCHES, IDC_SET_A1_COMMAND, IDC_SET_A1_SWITCHES}) {
      QVERIFY2(!f.Edit(id)->accessibleName().isEmpty(), qPrintable(QString::number(id)));
      QCOMPARE(f.Edit(id)->maxLength(), 1000);
    }
    QVERIFY(f.prompt.shown().empty());
  }

  // The check boxes and A1 fields come from values set on the state before opening, while the
  // email command comes from its settings file; email_pref 2, though neither 0 nor 1, still ticks
  // the email-client box and not MAPI.
  void openingShowsTheSettings() {
    Fixture f;
    f.state->use_notepad = 0;
    f.state->email_pref = 2;
    f.state->process_cmd_pref = 1;
    f.state->a1_cmd_base.Assign("tool");
    f.state->a1_cmd_switches.Assign("[original]");
    f.dir.Write("settings/alternate_email_cmd_base.txt", "mailer");
    f.Open();
    QVERIFY(!f.Box(IDC_SET_USE_NOTEPAD)->isChecked());
    QVERIFY(!f.Box(IDC_SET_USE_MAPI)->isChecked());
    QVERIFY(f.Box(IDC_SET_USE_EMAIL_CLIENT)->isChecked());
    QVERIFY(f.Box(IDC_SET_USE_PROCESS_CMD)->isChecked());
    QCOMPARE(f.Edit(IDC_SET_EMAIL_COMMAND)->text(), QStringLiteral("mailer"));
    QCOMPARE(f.Edit(IDC_SET_EMAIL_SWITCHES)->text(), QString());  // a missing file shows an empty box
    QCOMPARE(f.Edit(IDC_SET_A1_COMMAND)->text(), QStringLiteral("tool"));
    QCOMPARE(f.Edit(IDC_SET_A1_SWITCHES)->text(), QStringLiteral("[original]"));
  }

  // Each check-box click changes both the state and its file at once, and Cancel rolls none of
  // them back; the typed A1 command, by contrast, is dropped by Cancel and never reaches a file.
  void checkBoxesAreSavedAtTheClickAndCancelKeepsThem() {
    Fixture f;
    f.Open();
    QVERIFY(f.Box(IDC_SET_USE_NOTEPAD)->isChecked());  // the first start's notepad.txt holds "1"
    f.Click(IDC_SET_USE_NOTEPAD);
    QCOMPARE(f.state->use_notepad, 0);
    QCOMPARE(f.Setting("notepad.txt"), std::string("0"));
    f.Click(IDC_SET_USE_PROCESS_CMD);
    QCOMPARE(f.state->process_cmd_pref, 1);
    QCOMPARE(f.Setting("process_cmd_pref.txt"), std::string("1"));
    QVERIFY(!f.Box(IDC_SET_USE_SIMPLE_WINDOW)->isChecked());
    f.Click(IDC_SET_USE_SIMPLE_WINDOW);
    QCOMPARE(f.state->use_simple_window, 1);
    QCOMPARE(f.Setting("simple_window.txt"), std::string("1"));
    QTest::keyClicks(f.Edit(IDC_SET_A1_COMMAND), QStringLiteral("typed"));

    // ID 2 is the Cancel button; it hides the dialog rather than destroying it, so Open can show
    // it again.
    f.Click(2);
    QVERIFY(!f.dlg->isVisible());
    QCOMPARE(f.state->use_notepad, 0);
    QCOMPARE(f.state->process_cmd_pref, 1);
    QCOMPARE(f.Setting("notepad.txt"), std::string("0"));
    QCOMPARE(f.state->a1_cmd_base.str(), std::string());  // text boxes wait for OK
    QVERIFY(!f.HasSetting("a1_cmd_base.txt"));

    f.Open();
    QVERIFY(!f.Box(IDC_SET_USE_NOTEPAD)->isChecked());
    QVERIFY(f.Box(IDC_SET_USE_PROCESS_CMD)->isChecked());
    QCOMPARE(f.Edit(IDC_SET_A1_COMMAND)->text(), QString());  // the held value, not the cancelled typing
  }

  // OK writes a file for each of the four text boxes even when the box is empty, and copies the A1
  // values into the state.
  void okWritesAllFourTextFiles() {
    Fixture f;
    f.Open();
    QTest::keyClicks(f.Edit(IDC_SET_EMAIL_COMMAND), QStringLiteral("mailer"));
    QTest::keyClicks(f.Edit(IDC_SET_EMAIL_SWITCHES), QStringLiteral(" -a [resulting] "));
    QTest::keyClicks(f.Edit(IDC_SET_A1_COMMAND), QStringLiteral("tool"));
    f.Click(1);
    QVERIFY(!f.dlg->isVisible());
    QCOMPARE(f.Setting("alternate_email_cmd_base.txt"), std::string("mailer"));
    QCOMPARE(f.Setting("alternate_email_cmd_switches.txt"), std::string(" -a [resulting] "));
    QCOMPARE(f.Setting("a1_cmd_base.txt"), std::string("tool"));
    QVERIFY(f.HasSetting("a1_cmd_switches.txt"));
    QCOMPARE(f.Setting("a1_cmd_switches.txt"), std::string());  // an empty box writes an empty file
    QCOMPARE(f.state->a1_cmd_base.str(), std::string("tool"));
    QCOMPARE(f.state->a1_cmd_switches.str(), std::string());
    QVERIFY(f.prompt.shown().empty());
  }

  void emailBoxesExcludeEachOther() {
    Fixture f;
    f.Open();
    QVERIFY(f.Box(IDC_SET_USE_MAPI)->isChecked());
    QVERIFY(!f.Box(IDC_SET_USE_EMAIL_CLIENT)->isChecked());
    // Each click flips both boxes and writes the new preference.
    const struct {
      int id;
      int email_pref;
    } clicks[] = {{IDC_SET_USE_MAPI, 1},         {IDC_SET_USE_MAPI, 0},         {IDC_SET_USE_EMAIL_CLIENT, 1},
                  {IDC_SET_USE_EMAIL_CLIENT, 0}, {IDC_SET_USE_EMAIL_CLIENT, 1}, {IDC_SET_USE_MAPI, 0}};
    // Every click toggles email_pref between 0 and 1 whichever box is clicked: the first row
    // clicks the already ticked MAPI box and ends with 1, ticking the email-client box instead, so
    // exactly one of the two is always ticked.
    for (const auto& c : clicks) {
      f.Click(c.id);
      QCOMPARE(f.state->email_pref, c.email_pref);
      QCOMPARE(f.Setting("email_pref.txt"), std::to_string(c.email_pref));
      QCOMPARE(f.Box(IDC_SET_USE_MAPI)->isChecked(), c.email_pref == 0);
      QCOMPARE(f.Box(IDC_SET_USE_EMAIL_CLIENT)->isChecked(), c.email_pref != 0);
    }
  }

  // The fake Exec line has a quoted path with a space and a %u field code. View copies the whole
  // line into the label and default_client_cmd but writes no file; Load splits off the quoted
  // program, keeping its quotes, as the command, and writes both files at once.
  void viewAndLoadDefaultClient() {
    Fixture f;
    f.desktop.MailClient("\"/opt/Test Mail/mailer\" -compose %u");
    f.Open();
    f.Click(IDC_SET_VIEW_DEFAULT_CLIENT);
    QCOMPARE(f.Text(IDC_SET_DEFAULT_CLIENT_LINE), QStringLiteral("\"/opt/Test Mail/mailer\" -compose %u"));
    QCOMPARE(f.state->default_client_cmd.str(), std::string("\"/opt/Test Mail/mailer\" -compose %u"));
    QVERIFY2(!f.HasSetting("alternate_email_cmd_base.txt"), "View only shows");

    f.Click(IDC_SET_LOAD_DEFAULT_CLIENT);
    QCOMPARE(f.Edit(IDC_SET_EMAIL_COMMAND)->text(), QStringLiteral("\"/opt/Test Mail/mailer\""));
    // The desktop entry's field code is gone; its own switch comes first.
    QCOMPARE(f.Edit(IDC_SET_EMAIL_SWITCHES)->text(), QStringLiteral("-compose /a"));
    QCOMPARE(f.Setting("alternate_email_cmd_base.txt"), std::string("\"/opt/Test Mail/mailer\""));
    QCOMPARE(f.Setting("alternate_email_cmd_switches.txt"), std::string("-compose /a"));

    // Cancel undoes nothing: the files written by Load stay.
    f.Click(2);
    QCOMPARE(f.Setting("alternate_email_cmd_switches.txt"), std::string("-compose /a"));
    QVERIFY(f.prompt.shown().empty());
  }

  // The fixture installs no xdg-mime here, so no client can be found; one OK answer is scripted
  // before Load, and the test checks that exactly one box appeared, with this text, caption and
  // style, and that nothing was written.
  void loadWithoutADefaultClientSaysSo() {
    Fixture f;  // no xdg-mime on PATH
    f.Open();
    f.Click(IDC_SET_VIEW_DEFAULT_CLIENT);
    QCOMPARE(f.Text(IDC_SET_DEFAULT_CLIENT_LINE), QString());
    QVERIFY2(f.prompt.shown().empty(), "View shows an empty line and no message");

    f.prompt.Expect(BoxResult::kOk);
    f.Click(IDC_SET_LOAD_DEFAULT_CLIENT);
    QCOMPARE(f.prompt.shown().size(), size_t{1});
    QCOMPARE(f.prompt.shown()[0].text, std::string("Can't Find Registry Entry For The Default Email Client."));
    QCOMPARE(f.prompt.shown()[0].caption, std::string("Cannot Proceed"));
    QVERIFY(f.prompt.shown()[0].style == BoxStyle::kOk);
    QVERIFY(!f.HasSetting("alternate_email_cmd_base.txt"));
    QVERIFY(f.prompt.broken().empty());
  }

  // View reloads the text boxes from the values the dialog holds, discarding unsaved typing; a
  // check-box click first takes the typing into those values, so a later View shows it.
  void viewPutsBackTheValuesTheDialogHolds() {
    Fixture f;
    f.desktop.MailClient("mailer /compose");
    f.state->a1_cmd_base.Assign("opened");
    f.Open();
    QTest::keyClicks(f.Edit(IDC_SET_A1_COMMAND), QStringLiteral(" and typed"));
    f.Click(IDC_SET_VIEW_DEFAULT_CLIENT);
    QCOMPARE(f.Edit(IDC_SET_A1_COMMAND)->text(), QStringLiteral("opened"));
    // A check-box click takes the typing into the held values first.
    QTest::keyClicks(f.Edit(IDC_SET_A1_COMMAND), QStringLiteral(" again"));
    f.Click(IDC_SET_USE_PROCESS_CMD);
    f.Click(IDC_SET_VIEW_DEFAULT_CLIENT);
    QCOMPARE(f.Edit(IDC_SET_A1_COMMAND)->text(), QStringLiteral("opened again"));
    f.Click(1);
    QCOMPARE(f.state->a1_cmd_base.str(), std::string("opened again"));
  }

  // WhenModalAppears runs the callback once the dialog is modal; clicking OK from inside it ends
  // the modal loop, so DoModal returns, and ticked records that the modal widget was this dialog.
  void runsModally() {
    Fixture f;
    bool ticked = false;
    vexo::test::WhenModalAppears([&](QWidget* w) {
      ticked = w == f.dlg.get();
      f.Click(IDC_SET_USE_EMAIL_CLIENT);
      f.Click(1);
    });
    f.dlg->DoModal();
    QVERIFY(ticked);
    QCOMPARE(f.state->email_pref, 1);
    QCOMPARE(f.Setting("email_pref.txt"), std::string("1"));
  }

  // The line filled by View is shown again on each reopening, whether the dialog was last closed
  // with OK or with Cancel.
  void defaultClientLineSurvivesReopening() {
    Fixture f;
    f.desktop.MailClient("mailer /compose");
    f.Open();
    f.Click(IDC_SET_VIEW_DEFAULT_CLIENT);
    f.Click(1);
    f.Open();
    QCOMPARE(f.Text(IDC_SET_DEFAULT_CLIENT_LINE), QStringLiteral("mailer /compose"));
    f.Click(2);
    f.Open();
    QCOMPARE(f.Text(IDC_SET_DEFAULT_CLIENT_LINE), QStringLiteral("mailer /compose"));
  }
};

// QTEST_MAIN builds the QApplication and runs each private slot as one test; the .moc include is
// needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SettingsDialogTest)
#include "SettingsDialogTest.moc"
