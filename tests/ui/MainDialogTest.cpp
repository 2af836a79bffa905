/*
 * Tests the main window, CTarnelDlg, driven through its controls with a scripted prompt and file
 * chooser. Each test builds a Fixture that creates a ProgramState over a temporary folder and
 * shows the dialog modelessly. The test then clicks or types on controls found by id and checks
 * control texts, ProgramState fields, files on disk and the boxes the scripted prompt recorded.
 * Two helpers save a key through the Key dialog and encrypt a file with it, so later tests can
 * start the window on that file and check whether its key is found. Modal dialogs are answered by
 * a callback registered with WhenModalAppears before the action that opens them.
 */
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "UiTestSupport.h"
#include "app/ProgramState.h"
#include "ui/Key.h"
#include "ui/TarnelDlg.h"

using namespace vexo;
using vexo::test::ScriptedChooser;
using vexo::test::ScriptedPrompt;
using vexo::test::TempDir;

class MainDialogTest : public QObject {
  Q_OBJECT

  struct Fixture {
    TempDir dir;
    std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
    ScriptedPrompt prompt;
    ScriptedChooser chooser;
    // Declared after state, prompt and chooser, which it holds by reference, so it is destroyed
    // first.
    std::unique_ptr<CTarnelDlg> dlg;

    explicit Fixture(std::vector<std::string> args = {"vexosafe"}, std::string base = {}) {
      // dir_override is a member declared further down, but it is already default-constructed when
      // the body runs, so setting it here takes effect before Base() is read on the next line.
      if (!base.empty()) dir_override = base;
      // The second field is the base folder; startUpRanInTheBaseFolder checks that ProgramState
      // takes it and creates settings, keys and log under it.
      ProcessInputs in{dir.folder() + "cwd", Base(), std::move(args)};
      dlg = std::make_unique<CTarnelDlg>(*state, prompt, chooser, in);
      dlg->ShowModeless();
    }
    std::string dir_override;
    // With no override the temporary folder is the base, so keys land in dir.folder() + "keys/".
    std::string Base() const { return dir_override.empty() ? dir.folder() : dir_override; }
    QString Text(int id) const { return QString::fromStdString(dlg->GetDlgItemText(id)); }
    // A real mouse click, so the button's own signal handling runs, not just a call on the dialog.
    void Click(int id) const { QTest::mouseClick(dlg->ControlAs<QAbstractButton>(id), Qt::LeftButton); }
  };

  // Saves `key` under `nick` through the Key dialog and leaves it in force.
  static void SaveKey(Fixture& f, const QString& key, const QString& nick) {
    CKeyDlg& k = f.dlg->keyDialog();
    k.ShowModeless();
    QTest::keyClicks(k.ControlAs<QLineEdit>(CKeyDlg::IDC_KEY_FIELD), key);
    QTest::keyClicks(k.ControlAs<QLineEdit>(CKeyDlg::IDC_NICKNAME_FIELD), nick);
    // Queues the OK that answers the box Save shows; without it the scripted prompt has no answer
    // ready.
    f.prompt.Expect(BoxResult::kOk);
    QTest::mouseClick(k.ControlAs<QAbstractButton>(CKeyDlg::IDC_SAVE_KEY), Qt::LeftButton);
    // Control 1 closes the Key dialog, leaving the key just typed in force on the main window.
    QTest::mouseClick(k.ControlAs<QAbstractButton>(1), Qt::LeftButton);
  }

  // Encrypts `plain` as base/name.vxo with the key saved under `nick`.
  static std::string EncryptWithSavedKey(const std::string& base, const std::string& name, const std::string& plain,
                                         const QString& key, const QString& nick) {
    // The base is passed through so the key file is written under base + "keys/", where a later
    // Fixture on the same base looks for it.
    Fixture f({"vexosafe"}, base);
    SaveKey(f, key, nick);
    const std::string original = base + name;
    {
      std::ofstream(original, std::ios::binary) << plain;
    }
    f.dlg->ControlAs<QLineEdit>(IDC_ORIGINAL)->setFocus();
    // Typing the path, rather than assigning it, goes through the field's own handling, which sets
    // the ORIGINAL and RESULTING paths.
    QTest::keyClicks(f.dlg->ControlAs<QLineEdit>(IDC_ORIGINAL), QString::fromStdString(original));
    f.Click(IDC_NOW);
    // On a 10 s timeout the empty return makes the caller's QVERIFY(!vxo.empty()) fail.
    if (!QTest::qWaitFor([&] { return f.Text(IDC_STATUS).startsWith(QStringLiteral("Encryption Completed")); }, 10000))
      return {};
    // The RESULTING name is the ORIGINAL plus ".vxo", e.g. base + "letter.txt.vxo".
    return original + ".vxo";
  }

 private slots:
  void everyControlIsThere() {
    Fixture f;
    const int ids[] = {IDC_ORIGINAL,
                       IDC_BROWSE_FILE,
                       IDC_RESULTING,
                       IDC_ORIGINAL_GROUP,
                       IDC_RESULTING_GROUP,
                       IDC_KEY,
                       IDC_SETTINGS,
                       IDC_MINI_HELP,
                       IDC_NOW,
                       IDC_MODE,
                       IDC_BROWSE_FOLDER,
                       IDC_SAME_FOLDER,
                       IDC_NOTE,
                       IDC_STATUS,
                       IDC_INFO,
                       IDC_MASTER_HELP,
                       IDC_RUN_DECRYPTED,
                       IDC_ACTION_EMAIL,
                       1};
    // The failing id is printed so a missing control can be told apart from the others.
    for (int id : ids) QVERIFY2(f.dlg->Control(id) != nullptr, qPrintable(QString::number(id)));
    QCOMPARE(f.dlg->windowTitle(), QStringLiteral("[ 1 ]  VexoSafe"));
    QCOMPARE(f.Text(IDC_BROWSE_FILE), QStringLiteral("&Browse For File"));
    QCOMPARE(f.Text(IDC_BROWSE_FOLDER), QStringLiteral("Browse For &Folder"));
    QCOMPARE(f.Text(IDC_SAME_FOLDER), QStringLiteral("&Use The Same Resulting Folder As The Last Time You Ran VexoSafe"));
    QCOMPARE(f.Text(IDC_ACTION_EMAIL), QStringLiteral("Ac&tion/Email"));
    QCOMPARE(f.Text(IDC_RUN_DECRYPTED), QStringLiteral("&Run Decrypted File"));
    QCOMPARE(f.Text(IDC_INFO), QStringLiteral("&Info"));
    QCOMPARE(f.Text(IDC_MINI_HELP), QStringLiteral("Mini &Help"));
    QCOMPARE(f.Text(IDC_MASTER_HELP), QStringLiteral("&Master Help"));
    QCOMPARE(f.Text(IDC_SETTINGS), QStringLiteral("&Settings"));
    QCOMPARE(f.Text(IDC_KEY), QStringLiteral("&Key"));
    QCOMPARE(f.Text(1), QStringLiteral("&Quit Program"));
    // The mode button's caption holds Windows line breaks, checked as they stand.
    QCOMPARE(f.Text(IDC_MODE), QStringLiteral("Se&lect\r\nEncrypt\r\nOR\r\nDecrypt"));
    QCOMPARE(f.Text(IDC_ABOUT), QStringLiteral("&About VexoSafe..."));
    QCOMPARE(f.Text(IDC_CANCEL_JOB), QStringLiteral("&Cancel"));
    QCOMPARE(f.dlg->Control(IDC_ORIGINAL)->accessibleName(), QStringLiteral("ORIGINAL file"));
    QCOMPARE(f.dlg->Control(IDC_RESULTING)->accessibleName(), QStringLiteral("RESULTING file"));
    QVERIFY(!f.dlg->windowIcon().isNull());
    QCOMPARE(f.Text(IDC_NOTE), QString());
    // Building and showing the window must not raise any box.
    QVERIFY(f.prompt.shown().empty());
  }

  void startUpRanInTheBaseFolder() {
    Fixture f;
    QCOMPARE(QString::fromStdString(f.state->base_folder.str()), QString::fromStdString(f.dir.folder()));
    QVERIFY(QFileInfo(QString::fromStdString(f.dir.folder() + "settings")).isDir());
    QVERIFY(QFileInfo(QString::fromStdString(f.dir.folder() + "keys")).isDir());
    QVERIFY(QFileInfo(QString::fromStdString(f.dir.folder() + "log")).isDir());
  }

  void modeTextsFollowTheMode() {
    Fixture f;
    // Mode 1 is encrypt, the mode the window starts in; the texts below are its own.
    QCOMPARE(f.state->mode, 1);
    QCOMPARE(f.Text(IDC_NOW), QStringLiteral("&Encrypt Now"));
    QCOMPARE(f.Text(IDC_ORIGINAL_GROUP), QStringLiteral("ORIGINAL File To Be Encrypted"));
    QCOMPARE(f.Text(IDC_RESULTING_GROUP), QStringLiteral("RESULTING File After Encryption"));

    f.dlg->ControlAs<QLineEdit>(IDC_ORIGINAL)->setText(QStringLiteral("/a"));
    // Both the field and the state are set, so the test can check that switching mode clears both.
    f.state->original_path.Assign("/a");
    QTest::mouseClick(f.dlg->ControlAs<QPushButton>(IDC_MODE), Qt::LeftButton);
    QCOMPARE(f.state->mode, 0);
    QCOMPARE(f.Text(IDC_NOW), QStringLiteral("&Decrypt Now"));
    QCOMPARE(f.Text(IDC_ORIGINAL_GROUP), QStringLiteral("ORIGINAL Encrypted File To Be Decrypted"));
    QCOMPARE(f.Text(IDC_RESULTING_GROUP), QStringLiteral("RESULTING File Name After Decryption"));
    QCOMPARE(f.Text(IDC_ORIGINAL), QString());
    QVERIFY(f.state->original_path.empty());
  }

  void commandLineFileStartsInDecryptMode() {
    // The file does not exist; the .vxo path alone picks decrypt mode (0).
    Fixture f({"vexosafe", "-ftd=/nowhere/a.txt.vxo"});
    QCOMPARE(f.state->mode, 0);
    QCOMPARE(f.Text(IDC_NOW), QStringLiteral("&Decrypt Now"));
  }

  void nowButtonRaisesTheRequestOfTheMode() {
    Fixture f;
    QTest::mouseClick(f.dlg->ControlAs<QPushButton>(IDC_NOW), Qt::LeftButton);
    // Pressing Now with no ORIGINAL still raises request 1; the refusal comes later, in the tick.
    QCOMPARE(f.state->request_code, 1);
    QTest::mouseClick(f.dlg->ControlAs<QPushButton>(IDC_MODE), Qt::LeftButton);
    QTest::mouseClick(f.dlg->ControlAs<QPushButton>(IDC_NOW), Qt::LeftButton);
    QCOMPARE(f.state->request_code, 2);  // the last press wins
  }

  void aboutBoxShowsTheVersion() {
    Fixture f;
    QString seen;
    QString title;
    vexo::test::WhenModalAppears([&](QWidget* w) {
      title = w->windowTitle();
      // The label and button are looked up by object name; a box without them leaves seen empty or
      // stays open.
      if (auto* l = w->findChild<QLabel*>(QStringLiteral("ctl_1043"))) seen = l->text();
      if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("ctl_1"))) ok->click();
    });
    auto* about = f.dlg->findChild<QAction*>(QStringLiteral("aboutAction"));
    QVERIFY(about);
    QCOMPARE(about->text(), QStringLiteral("&About Tarnel..."));
    about->trigger();
    QCOMPARE(title, QStringLiteral("About VexoSafe"));
    QCOMPARE(seen, QStringLiteral("VexoSafe Version 1.1.0.1"));

    // The same box from the button, by its key.
    title.clear();
    vexo::test::WhenModalAppears([&](QWidget* w) {
      title = w->windowTitle();
      if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("ctl_1"))) ok->click();
    });
    f.dlg->activateWindow();
    // Alt+A reaches the window only once it is active, so the test waits for that first.
    QVERIFY(QTest::qWaitForWindowActive(f.dlg.get()));
    QTest::keySequence(f.dlg.get(), QKeySequence(QStringLiteral("Alt+A")));
    // QTRY because the box opens from the event loop after the key press.
    QTRY_COMPARE(title, QStringLiteral("About VexoSafe"));
  }

  void encryptThenDecryptFromTheButton() {
    Fixture f;
    std::string plain;
    // Bytes follow i*7+3 cut to char, so the data is not one repeated value.
    for (int i = 0; i < 25000; ++i) plain += static_cast<char>(i * 7 + 3);
    const std::string original = f.dir.Write("notes.bin", plain);
    f.state->original_path.Assign(original);
    f.state->original_name.Assign("notes.bin");
    f.state->resulting_path.Assign(original + ".vxo");
    // The key is set straight in the state, so the Key dialog is not involved.
    f.state->key_text.Assign("OpenSesame42");

    QTest::mouseClick(f.dlg->ControlAs<QPushButton>(IDC_NOW), Qt::LeftButton);
    // 10 s allows for the worker; the text must match exactly, spaces included.
    QTRY_COMPARE_WITH_TIMEOUT(f.Text(IDC_STATUS), QStringLiteral("Encryption Completed.  Bytes Processed = 25000"), 10000);
    const std::string encrypted = TempDir::Read(original + ".vxo");
    QVERIFY(encrypted.size() > 25000);

    QTest::mouseClick(f.dlg->ControlAs<QPushButton>(IDC_MODE), Qt::LeftButton);
    f.state->original_path.Assign(original + ".vxo");
    f.state->resulting_path.Assign(f.dir.folder() + "back.bin");
    QTest::mouseClick(f.dlg->ControlAs<QPushButton>(IDC_NOW), Qt::LeftButton);
    // Decryption counts 25024 bytes, 24 more than the 25000 plain bytes encrypted above.
    QTRY_COMPARE_WITH_TIMEOUT(f.Text(IDC_STATUS), QStringLiteral("Decryption Completed.   Bytes Processed = 25024"), 10000);
    // The round trip must give back the plain bytes unchanged.
    QVERIFY(TempDir::Read(f.dir.folder() + "back.bin") == plain);
    QVERIFY(f.prompt.broken().empty());
  }

  void commandLineFileOpensWithItsKey() {
    TempDir base;
    const std::string plain = "a letter to decrypt\n";
    const std::string vxo = EncryptWithSavedKey(base.folder(), "letter.txt", plain, "Home2Key", "home");
    QVERIFY(!vxo.empty());
    // The plain file is removed so decryption can write letter.txt again without a replace
    // question.
    std::filesystem::remove(base.folder() + "letter.txt");

    Fixture f({"vexosafe", "-ftd=" + vxo}, base.folder());
    // The Key dialog loaded the key and closed by itself before the window showed.
    QCOMPARE(f.state->key_text.str(), std::string("Home2Key"));
    // The nickname is stored with its ".key" suffix, e.g. "home" becomes "home.key".
    QCOMPARE(f.state->nickname.str(), std::string("home.key"));
    QCOMPARE(f.state->mode, 0);
    QCOMPARE(f.Text(IDC_ORIGINAL), QString::fromStdString(vxo));
    QCOMPARE(f.Text(IDC_RESULTING), QString::fromStdString(base.folder() + "letter.txt"));
    // The answer is queued before the ready box appears on a later tick.
    f.prompt.Expect(BoxResult::kOk);
    QTRY_COMPARE_WITH_TIMEOUT(f.prompt.shown().size(), size_t{1}, 5000);
    QCOMPARE(f.prompt.shown()[0].caption, std::string("Decryption Status - Ready To Go"));
    QVERIFY(f.prompt.shown()[0].text.find("home.key") != std::string::npos);

    f.Click(IDC_NOW);
    QTRY_VERIFY_WITH_TIMEOUT(f.Text(IDC_STATUS).startsWith(QStringLiteral("Decryption Completed.")), 10000);
    QCOMPARE(TempDir::Read(base.folder() + "letter.txt"), plain);
    QVERIFY(f.prompt.broken().empty());
  }

  void commandLineFileWithoutItsKey() {
    TempDir base;
    const std::string vxo = EncryptWithSavedKey(base.folder(), "memo.txt", "memo", "Away9Key", "away");
    QVERIFY(!vxo.empty());
    // Deleting the saved key makes the start-up lookup fail, which the box below reports.
    std::filesystem::remove(base.folder() + "keys/away.key");

    Fixture f({"vexosafe", "-ftd=" + vxo}, base.folder());
    QVERIFY(f.state->key_text.empty());
    f.prompt.Expect(BoxResult::kOk);
    QTRY_COMPARE_WITH_TIMEOUT(f.prompt.shown().size(), size_t{1}, 5000);
    QCOMPARE(f.prompt.shown()[0].caption, std::string("Decryption Status - Can't Find The Key"));
    QVERIFY(f.prompt.shown()[0].text.find("away.key") != std::string::npos);
    QVERIFY(f.prompt.shown()[0].text.find("Does Key Exist? Error Trying To Read-Open Key") != std::string::npos);
  }

  void refusalIsShownByTheTick() {
    Fixture f;
    // OK answers the refusal box; the empty ORIGINAL is the reason for it.
    f.prompt.Expect(BoxResult::kOk);
    QTest::mouseClick(f.dlg->ControlAs<QPushButton>(IDC_NOW), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.Text(IDC_STATUS), QStringLiteral("Encryption Routine NOT Completed"), 5000);
    QCOMPARE(f.prompt.shown().size(), size_t{1});
    QCOMPARE(f.prompt.shown()[0].text, std::string("You Have Not Specified An ORIGINAL File"));
    QCOMPARE(f.prompt.shown()[0].caption, std::string("Need More Data From You  "));
    QVERIFY(f.prompt.broken().empty());
  }

  void openAndCloseManyTimes() {
    // The pump and the worker stop and join with the window, tick in flight or not.
    for (int i = 0; i < 8; ++i) {
      Fixture f;
      // Waits of 0 to 700 ms in 100 ms steps let the window close at different points of a tick.
      QTest::qWait(i * 100);
    }
  }

  void buttonsOpenTheirDialogs() {
    Fixture f;
    const std::pair<int, QString> buttons[] = {{IDC_KEY, QStringLiteral("[ 2 ]  Key")},
                                               {IDC_SETTINGS, QStringLiteral("[ 4 ]  Settings")},
                                               {IDC_ACTION_EMAIL, QStringLiteral("[ 5 ]  Actions and Send Email")}};
    for (const auto& [id, title] : buttons) {
      QString seen;
      vexo::test::WhenModalAppears([&](QWidget* w) {
        seen = w->windowTitle();
        // ctl_2 is clicked to close each dialog; if it is missing the dialog stays open and the
        // test stalls.
        if (auto* cancel = w->findChild<QPushButton*>(QStringLiteral("ctl_2"))) cancel->click();
      });
      f.Click(id);
      QCOMPARE(seen, title);
    }
  }

  void resizingKeepsEverythingInside() {
    Fixture f;
    // One size under and one over the usual, to catch controls pushed out of the window.
    for (QSize size : {QSize(500, 360), QSize(1400, 900)}) {
      f.dlg->resize(size);
      // Processes the resize so the layout has placed the controls before they are measured.
      QApplication::processEvents();
      for (int id : {IDC_NOW, IDC_QUIT, IDC_RESULTING, IDC_STATUS}) {
        QWidget* w = f.dlg->Control(id);
        // Each control's rectangle is mapped into dialog coordinates so it can be tested against
        // rect().
        const QRect r(w->mapTo(f.dlg.get(), QPoint(0, 0)), w->size());
        QVERIFY2(f.dlg->rect().contains(r), qPrintable(QString::number(id)));
      }
    }
  }
};

// QTEST_MAIN creates the application object the widgets need and runs every private slot.
QTEST_MAIN(MainDialogTest)
#include "MainDialogTest.moc"
