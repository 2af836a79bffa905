/*
 * Drives the Actions dialog through its buttons. Each test builds a Fixture, which resolves the
 * program's folders into a fresh ProgramState under a temporary directory and constructs the
 * dialog on that state with a scripted prompt. A test then opens the dialog, either modelessly or
 * modally, and clicks controls by id. It checks the state, the files that are written, and the
 * boxes the prompt recorded. The tests cover the control texts and their visibility, the
 * Diagnostic check box, Email, Action 1, and closing with OK or Cancel.
 */
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <string>

#include "UiTestSupport.h"
#include "app/Action1.h"
#include "app/Email.h"
#include "app/ProgramState.h"
#include "app/StartUp.h"
#include "ui/ActionDlg.h"

using namespace vexo;
using vexo::test::ScriptedPrompt;
using vexo::test::TempDir;

class ActionDialogTest : public QObject {
  Q_OBJECT

  struct Fixture {
    TempDir dir;
    std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
    ScriptedPrompt prompt;
    // dlg is declared last, so it is destroyed first, before the prompt and state it was built
    // with.
    std::unique_ptr<CActionDlg> dlg;

    Fixture() {
      ProcessInputs in;
      in.working_dir = dir.folder() + "cwd";
      in.vexosafe = dir.folder();
      // The folders must be resolved before the dialog is constructed on this state.
      ResolveFolders(*state, in);
      dlg = std::make_unique<CActionDlg>(*state, prompt);
    }
    void Open() { dlg->ShowModeless(); }
    void Click(int id) const { qobject_cast<QAbstractButton*>(dlg->Control(id))->click(); }
    QString Text(int id) const { return QString::fromStdString(dlg->GetDlgItemText(id)); }
    QCheckBox* Diagnostic() const { return dlg->ControlAs<QCheckBox>(IDC_ACT_DIAGNOSTIC); }
    std::string DiagnosticFile() const { return TempDir::Read(state->ema1_diagnostic_path.str()); }
    // A program that writes the arguments it got, one per line, to `record`.
    std::string Recorder(const std::string& record) const {
      // The script prints each argument on its own line into record.part and only then moves that
      // file to `record`. A poll for `record` therefore never sees a half-written file.
      const std::string path = dir.Write("record", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record +
                                                       ".part'\n/bin/mv '" + record + ".part' '" + record + "'\n");
      // Mode 0755 makes the script runnable as a command.
      chmod(path.c_str(), 0755);
      return path;
    }
  };

 private slots:
  void everyControlIsThere() {
    Fixture f;
    f.Open();
    QCOMPARE(f.dlg->windowTitle(), QStringLiteral("[ 5 ]  Actions and Send Email"));
    const std::pair<int, const char*> texts[] = {
        {IDC_ACT_EMAIL, "&Email"},
        {IDC_ACT_EMAIL_LABEL, "Launch Email Client"},
        {IDC_ACT_ACTION1, "Action &1"},
        {IDC_ACT_ACTION1_LABEL, "Perform Action 1"},
        {IDC_ACT_ACTION2, "Action &2"},
        {IDC_ACT_ACTION2_LABEL, "Perform Action 2"},
        {IDC_ACT_OK, "&OK"},
        {IDC_ACT_CANCEL, "&Cancel"},
        {IDC_ACT_DIAGNOSTIC, "&Diagnostic"},
    };
    for (const auto& [id, text] : texts) QCOMPARE(f.Text(id), QString::fromUtf8(text));
    QVERIFY(f.dlg->ControlAs<QPushButton>(IDC_ACT_OK)->isDefault());
    QVERIFY(f.Diagnostic() != nullptr);
    // Action 2 has no command: hidden at opening, at every opening.
    for (int round = 0; round < 2; ++round) {
      QVERIFY(f.dlg->Control(IDC_ACT_ACTION2)->isHidden());
      QVERIFY(f.dlg->Control(IDC_ACT_ACTION2_LABEL)->isHidden());
      for (int id : {IDC_ACT_EMAIL, IDC_ACT_EMAIL_LABEL, IDC_ACT_ACTION1, IDC_ACT_ACTION1_LABEL, IDC_ACT_OK, IDC_ACT_CANCEL, IDC_ACT_DIAGNOSTIC})
        QVERIFY2(f.dlg->Control(id)->isVisible(), qPrintable(QString::number(id)));
      f.Click(IDC_ACT_OK);
      f.Open();
    }
    QVERIFY(f.prompt.shown().empty());
  }

  void diagnosticFollowsTheStateAtOpening() {
    for (int value : {0, 1, 2}) {
      Fixture f;
      f.state->ema1_diagnostic = value;
      f.Open();
      // Only the value 1 checks the box; both 0 and 2 open it unchecked.
      QCOMPARE(f.Diagnostic()->isChecked(), value == 1);
    }
  }

  void diagnosticIsSavedAtTheClick() {
    Fixture f;
    f.Open();
    QVERIFY(!f.Diagnostic()->isChecked());
    // Each click saves at once, to both the state and the file. The third click below leaves the
    // value at 1 before closing.
    f.Click(IDC_ACT_DIAGNOSTIC);
    QCOMPARE(f.state->ema1_diagnostic, 1);
    QCOMPARE(f.DiagnosticFile(), std::string("1"));
    f.Click(IDC_ACT_DIAGNOSTIC);
    QCOMPARE(f.state->ema1_diagnostic, 0);
    QCOMPARE(f.DiagnosticFile(), std::string("0"));
    f.Click(IDC_ACT_DIAGNOSTIC);
    // Cancel undoes nothing.
    f.Click(2);
    QVERIFY(!f.dlg->isVisible());
    QCOMPARE(f.state->ema1_diagnostic, 1);
    QCOMPARE(f.DiagnosticFile(), std::string("1"));
    f.Open();
    QVERIFY(f.Diagnostic()->isChecked());
  }

  void emailButtonReachesItsLogicAndStaysOpen() {
    Fixture f;
    f.Open();
    // With no resulting file set, each Email click shows the no-attachment box. Two boxes are
    // scripted because the button is clicked twice and the dialog stays open.
    f.prompt.Expect(BoxResult::kOk);
    f.prompt.Expect(BoxResult::kOk);
    f.Click(IDC_ACT_EMAIL);
    f.Click(IDC_ACT_EMAIL);
    QCOMPARE(f.prompt.shown().size(), size_t(2));
    QCOMPARE(f.prompt.shown()[1].caption, std::string(kNoAttachmentCaption));
    QCOMPARE(f.prompt.shown()[1].text, std::string(kNoAttachmentText));
    QVERIFY(f.prompt.broken().empty());
    QVERIFY(f.dlg->isVisible());

    // gone.vxo is never created, so Email reports that the file does not exist and shows its path
    // as the text.
    const std::string gone = f.dir.folder() + "gone.vxo";
    f.state->resulting_path.Assign(gone);
    f.prompt.Expect(BoxResult::kOk);
    f.Click(IDC_ACT_EMAIL);
    QCOMPARE(f.prompt.shown().back().caption, std::string("File Does Not Exist"));
    QCOMPARE(f.prompt.shown().back().text, gone);
  }

  void action1ButtonReachesItsLogic() {
    Fixture f;
    f.Open();
    // With no command base designated, Action 1 only shows the not-designated box.
    f.prompt.Expect(BoxResult::kOk);
    f.Click(IDC_ACT_ACTION1);
    QCOMPARE(f.prompt.shown().size(), size_t(1));
    QCOMPARE(f.prompt.shown()[0].caption, std::string(kAction1NotDesignatedCaption));
    QVERIFY(f.dlg->isVisible());

    const std::string record = f.dir.folder() + "args";
    f.state->a1_cmd_base.Assign(f.Recorder(record));
    // [original] is replaced by "/d/a b.txt", and the result is quoted: the box shows
    // "<folder>record -o '/d/a b.txt'", and the recorder receives "-o" and "/d/a b.txt" as two
    // arguments, with the space kept inside one.
    f.state->a1_cmd_switches.Assign("-o \"[original]\"");
    f.state->original_path.Assign("/d/a b.txt");
    f.Click(IDC_ACT_DIAGNOSTIC);  // the box shows before the command runs
    f.prompt.Expect(BoxResult::kOk);
    f.Click(IDC_ACT_ACTION1);
    QCOMPARE(f.prompt.shown().back().caption, std::string(kFinalAssembledCaption));
    QCOMPARE(f.prompt.shown().back().text, f.dir.folder() + "record -o '/d/a b.txt'");
    // The poll waits up to 10000 ms, because the record appears only once the recorder has
    // finished.
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(record), 10000);
    QCOMPARE(TempDir::Read(record), std::string("-o\n/d/a b.txt\n"));
    QVERIFY(f.prompt.broken().empty());
    QVERIFY(f.dlg->isVisible());
  }

  void okAndCancelOnlyClose() {
    for (int button : {1, 2}) {
      Fixture f;
      f.state->a1_cmd_base.Assign("/bin/false");
      bool closed_by_click = false;
      // The hook clicks the button once the modal dialog appears, so DoModal returns.
      // closed_by_click shows that the hook did the closing.
      vexo::test::WhenModalAppears([&](QWidget*) {
        closed_by_click = true;
        f.Click(button);
      });
      f.dlg->DoModal();
      QVERIFY(closed_by_click);
      QVERIFY(!f.dlg->isVisible());
      QVERIFY(f.prompt.shown().empty());
      // Closing writes neither the diagnostic file nor the process command file, and it leaves the
      // diagnostic value at 0.
      QVERIFY(!std::filesystem::exists(f.state->ema1_diagnostic_path.str()));
      QVERIFY(!std::filesystem::exists(f.state->process_cmd_path.str()));
      QCOMPARE(f.state->ema1_diagnostic, 0);
    }
  }
};

QTEST_MAIN(ActionDialogTest)
#include "ActionDialogTest.moc"
