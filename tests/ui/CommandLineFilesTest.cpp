// Files named on vexosafe's command line without -ftd=, as a file manager's
// "Encrypt With VexoSafe" and "Decrypt With VexoSafe" start it: one file is
// the ORIGINAL, one .vxo file opens as -ftd= opens it, several go in turn
// like a drop once the key is given.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "UiTestSupport.h"
#include "app/DropRun.h"
#include "app/ProgramState.h"
#include "ui/Key.h"
#include "ui/TarnelDlg.h"

using namespace vexo;
using vexo::test::ScriptedChooser;
using vexo::test::ScriptedPrompt;
using vexo::test::TempDir;

namespace {

// Types `key` into the Key dialog when it opens and presses OK.
void GiveKeyWhenAsked(const QString& key, bool& asked) {
  vexo::test::WhenModalAppears([key, &asked](QWidget* w) {
    auto* dlg = qobject_cast<CKeyDlg*>(w);
    if (!dlg) return;
    asked = true;
    QTest::keyClicks(dlg->ControlAs<QLineEdit>(CKeyDlg::IDC_KEY_FIELD), key);
    QTest::mouseClick(dlg->ControlAs<QAbstractButton>(CKeyDlg::IDC_KEY_OK), Qt::LeftButton);
  });
}

}  // namespace

class CommandLineFilesTest : public QObject {
  Q_OBJECT

  // One start of the window in `base` with `files` as its arguments.
  struct Start {
    std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
    ScriptedPrompt prompt;
    ScriptedChooser chooser;
    std::unique_ptr<CTarnelDlg> dlg;

    Start(const std::string& base, std::vector<std::string> args) {
      args.insert(args.begin(), "/usr/bin/vexosafe");
      ProcessInputs in{base + "cwd", base, std::move(args)};
      dlg = std::make_unique<CTarnelDlg>(*state, prompt, chooser, in);
    }
    void Show() const { dlg->ShowModeless(); }
    std::string Text(int id) const { return dlg->GetDlgItemText(id); }
    void Click(int id) const { QTest::mouseClick(dlg->ControlAs<QAbstractButton>(id), Qt::LeftButton); }
  };

  static std::string Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private slots:
  // One plain file: encrypt mode, the file as ORIGINAL and RESULTING made
  // from it; nothing starts by itself. Its .vxo, saved with a key under a
  // nickname, then opens by itself with that key, as with -ftd=.
  void oneFileThenItsVxoFile() {
    TempDir base;
    const std::string plain = "a report to encrypt\n";
    const std::string original = Write(base.folder() + "report one.txt", plain);
    {
      Start s(base.folder(), {original});
      s.Show();
      QCOMPARE(s.state->mode, int{kEncryptMode});
      QCOMPARE(s.Text(IDC_NOW), std::string("&Encrypt Now"));
      QCOMPARE(s.Text(IDC_ORIGINAL), original);
      QCOMPARE(s.Text(IDC_RESULTING), original + ".vxo");
      QCOMPARE(s.state->original_path.str(), original);
      QCOMPARE(s.state->original_name.str(), std::string("report one.txt"));
      QCOMPARE(s.state->resulting_path.str(), original + ".vxo");
      QCOMPARE(s.state->request_code, int{kNoRequest});
      QVERIFY(s.state->key_text.empty());
      QTest::qWait(900);  // a tick passes: no box, no job
      QVERIFY(s.prompt.shown().empty());
      QVERIFY(!std::filesystem::exists(original + ".vxo"));

      // Saved under a nickname, the key is named in the file's header.
      CKeyDlg& k = s.dlg->keyDialog();
      k.ShowModeless();
      QTest::keyClicks(k.ControlAs<QLineEdit>(CKeyDlg::IDC_KEY_FIELD), QStringLiteral("Report7Key"));
      QTest::keyClicks(k.ControlAs<QLineEdit>(CKeyDlg::IDC_NICKNAME_FIELD), QStringLiteral("reports"));
      s.prompt.Expect(BoxResult::kOk);
      QTest::mouseClick(k.ControlAs<QAbstractButton>(CKeyDlg::IDC_SAVE_KEY), Qt::LeftButton);
      QTest::mouseClick(k.ControlAs<QAbstractButton>(CKeyDlg::IDC_KEY_OK), Qt::LeftButton);
      s.Click(IDC_NOW);
      QTRY_VERIFY_WITH_TIMEOUT(QString::fromStdString(s.Text(IDC_STATUS)).startsWith("Encryption Completed."), 10000);
      QVERIFY(s.prompt.broken().empty());
    }
    std::filesystem::remove(original);
    const std::string vxo = original + ".vxo";

    // The plain .vxo argument and the -ftd= switch give the same start.
    for (const std::string& arg : {vxo, "-ftd=" + vxo}) {
      Start s(base.folder(), {arg});
      s.Show();
      QCOMPARE(s.state->file_to_decrypt.str(), vxo);
      QCOMPARE(s.state->mode, int{kDecryptMode});
      QCOMPARE(s.Text(IDC_NOW), std::string("&Decrypt Now"));
      QCOMPARE(s.Text(IDC_ORIGINAL), vxo);
      QCOMPARE(s.Text(IDC_RESULTING), original);
      // The Key dialog loaded the key by the header's nickname and closed.
      QCOMPARE(s.state->key_text.str(), std::string("Report7Key"));
      QCOMPARE(s.state->nickname.str(), std::string("reports.key"));
      s.prompt.Expect(BoxResult::kOk);
      QTRY_COMPARE_WITH_TIMEOUT(s.prompt.shown().size(), std::size_t{1}, 5000);
      QCOMPARE(s.prompt.shown()[0].caption, std::string("Decryption Status - Ready To Go"));
      QCOMPARE(s.state->request_code, int{kNoRequest});

      s.Click(IDC_NOW);
      QTRY_VERIFY_WITH_TIMEOUT(QString::fromStdString(s.Text(IDC_STATUS)).startsWith("Decryption Completed."), 10000);
      QCOMPARE(TempDir::Read(original), plain);
      std::filesystem::remove(original);
      QVERIFY(s.prompt.broken().empty());
    }
  }

  // Three files: the window shows the first, asks for the key, then does
  // each in turn and sums up, as when the three are dropped on it. The
  // three .vxo files then decrypt the same way.
  void threeFilesAreDoneInTurnOnceTheKeyIsGiven() {
    TempDir base;
    std::vector<std::string> plain;
    for (const char* name : {"a.txt", "b b.txt", "c.bin"})
      plain.push_back(Write(base.folder() + name, std::string("contents of ") + name));
    {
      Start s(base.folder(), plain);
      bool asked = false;
      GiveKeyWhenAsked(QStringLiteral("Three3Files"), asked);
      s.prompt.Expect(BoxResult::kOk);
      s.Show();
      QCOMPARE(s.Text(IDC_ORIGINAL), plain[0]);
      QCOMPARE(s.state->mode, int{kEncryptMode});
      QTRY_COMPARE_WITH_TIMEOUT(s.prompt.shown().size(), std::size_t{1}, 20000);
      QVERIFY(asked);
      QCOMPARE(s.prompt.shown()[0].caption, std::string(kQueueSummaryCaption));
      QCOMPARE(s.prompt.shown()[0].text, std::string("Files Done: 3\r\nFiles Refused: 0\r\nFiles Failed: 0"));
      QVERIFY(s.prompt.broken().empty());
    }
    std::vector<std::string> encrypted;
    for (const std::string& p : plain) {
      QVERIFY(std::filesystem::exists(p + ".vxo"));
      std::filesystem::remove(p);
      encrypted.push_back(p + ".vxo");
    }

    Start s(base.folder(), encrypted);
    bool asked = false;
    GiveKeyWhenAsked(QStringLiteral("Three3Files"), asked);
    s.prompt.Expect(BoxResult::kOk);
    s.Show();
    QCOMPARE(s.state->mode, int{kDecryptMode});
    QCOMPARE(s.Text(IDC_ORIGINAL), encrypted[0]);
    QTRY_COMPARE_WITH_TIMEOUT(s.prompt.shown().size(), std::size_t{1}, 20000);
    QVERIFY(asked);
    QCOMPARE(s.prompt.shown()[0].text, std::string("Files Done: 3\r\nFiles Refused: 0\r\nFiles Failed: 0"));
    for (const char* name : {"a.txt", "b b.txt", "c.bin"})
      QCOMPARE(TempDir::Read(base.folder() + name), std::string("contents of ") + name);
    QVERIFY(s.prompt.broken().empty());
  }
};

QTEST_MAIN(CommandLineFilesTest)
#include "CommandLineFilesTest.moc"
