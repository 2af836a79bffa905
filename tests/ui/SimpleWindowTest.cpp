// The simple window as a first-time user meets it: choose a file, type the
// key twice, press Enter; every outcome told in the window. The scripted
// prompt expects no box at all unless a test scripts one.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "UiTestSupport.h"
#include "app/ProgramState.h"
#include "ui/Framework.h"
#include "ui/Key.h"
#include "ui/SimpleWindow.h"
#include "ui/TarnelDlg.h"

using namespace vexo;
using vexo::test::ScriptedChooser;
using vexo::test::ScriptedPrompt;
using vexo::test::FolderNames;
using vexo::test::SlowJobIo;
using vexo::test::TempDir;

// Each private slot builds its own Program, so no files, state or scripted answers carry over from
// one test to the next.
class SimpleWindowTest : public QObject {
  Q_OBJECT

  // One program: its base folder and state outlive the windows opened on it.
  struct Program {
    // Declared first, so it is destroyed last; windows are created in the tests after the Program
    // and go before it.
    TempDir dir;
    // The folder for input files, with a trailing slash so that a name can be appended directly.
    std::string files;
    std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
    ScriptedPrompt prompt;
    ScriptedChooser chooser;
    // Each window is given this object's address, so a Program must outlive its windows; SlowJobIo
    // is passed in where a test must catch a job while it runs.
    JobIo io;

    // BulkJobIo is the default, so jobs in most tests finish quickly.
    explicit Program(JobIo job_io = BulkJobIo()) : io(job_io) {
      files = dir.folder() + "files/";
      std::filesystem::create_directories(files);
    }
    // The program name is put first as argv[0], and any further arguments are the files the window
    // opens on; the base and working folders are both the temporary folder.
    ProcessInputs Inputs(std::vector<std::string> args = {}) const {
      args.insert(args.begin(), "vexosafe");
      return ProcessInputs{dir.folder(), dir.folder(), args};
    }
    // Shown modeless, so the test keeps control and drives the window itself.
    std::unique_ptr<SimpleWindow> Open(ProcessInputs in) {
      auto window = std::make_unique<SimpleWindow>(*state, prompt, chooser, std::move(in), nullptr, nullptr, &io);
      window->ShowModeless();
      return window;
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
      std::ofstream(files + name, std::ios::binary) << bytes;
      return files + name;
    }
  };

  // A hidden label counts as empty, so stale text left in a hidden line cannot satisfy a check.
  static QString Line(QLabel* line) { return line->isVisible() ? line->text() : QString(); }

  // Types the key (and again, when the window asks) and presses Enter.
  static void TypeKeyAndEnter(SimpleWindow& w, const QString& key, bool again = true) {
    QTest::keyClicks(w.keyField(), key);
    if (again) QTest::keyClicks(w.keyAgainField(), key);
    // Enter goes to the last field typed into; with again false, as when decrypting where the
    // second field is hidden, only the key field is used.
    QTest::keyClick(again ? w.keyAgainField() : w.keyField(), Qt::Key_Return);
  }

  // Done means the job is not running and the result line has text; returns false after 20
  // seconds, so the QVERIFY around it fails rather than hanging.
  static bool WaitForResult(SimpleWindow& w) {
    return QTest::qWaitFor([&] { return !w.Running() && !w.resultLine()->text().isEmpty(); }, 20000);
  }

 private slots:
  // Encrypts with the nickname "work" in the save-as field, then reopens on the .vxo with the key
  // cleared from the state; the window finds the key saved under that name, so Enter alone
  // decrypts, giving back the original 5000 bytes without a single box.
  void theThirtySecondPathBothWays() {
    Program p;
    const std::string original = p.Write("report.pdf", std::string(5000, 'r'));
    {
      // The inner scope closes the first window before its output is checked and the original
      // removed.
      auto w = p.Open(p.Inputs({original}));
      QCOMPARE(w->mode(), kEncryptJob);
      QCOMPARE(w->primaryButton()->accessibleName(), QStringLiteral("Encrypt report.pdf"));
      QVERIFY(w->primaryButton()->isDefault());
      QCOMPARE(Line(w->hintLine()), QStringLiteral("Type A Key"));
      QVERIFY(!w->primaryButton()->isEnabled());
      QTest::keyClicks(w->saveAsField(), QStringLiteral("work"));
      TypeKeyAndEnter(*w, QStringLiteral("Sesame42Sesame"));
      QVERIFY(WaitForResult(*w));
      QVERIFY2(w->resultLine()->text().startsWith(QStringLiteral("Written: report.pdf.vxo (")),
               qPrintable(w->resultLine()->text()));
    }
    QVERIFY(std::filesystem::exists(original + ".vxo"));
    std::filesystem::remove(original);

    // The file names the key saved with it: Enter is all it takes.
    p.state->key_text.Clear();
    // key_text was cleared just before, so the key cannot come from the state the first window
    // left behind.
    auto w = p.Open(p.Inputs({original + ".vxo"}));
    QCOMPARE(w->mode(), kDecryptJob);
    QCOMPARE(Line(w->fileNote()), QStringLiteral("Key 'work' Loaded From Your Saved Keys"));
    QVERIFY(!w->keyAgainField()->isVisible());
    QVERIFY(w->primaryButton()->isEnabled());
    QTest::keyClick(w->keyField(), Qt::Key_Return);
    QVERIFY(WaitForResult(*w));
    QVERIFY2(w->resultLine()->text().startsWith(QStringLiteral("Written: report.pdf (")),
             qPrintable(w->resultLine()->text()));
    QCOMPARE(TempDir::Read(original), std::string(5000, 'r'));
    QVERIFY(p.prompt.shown().empty());
    QVERIFY(p.prompt.broken().empty());
  }

  void keysAreJudgedWhileTyped() {
    Program p;
    auto w = p.Open(p.Inputs({p.Write("notes.txt", "notes")}));
    struct Case {
      const char* key;
      const char* again;
      const char* hint;  // found in the hint line
    };
    // Characters are counted from 1: in "ab c" the space is the third character, and in "key!" the
    // "!" is the fourth.
    const Case cases[] = {
        {"ab c", "", "A Space (Character 3) Is Not Allowed"},
        {"key!", "key!", "\"!\" (Character 4) Is Not Allowed"},
        {"Sesame42", "", "Type The Key Again"},
        {"Sesame42", "Sesame43", "The Two Keys Differ"},
    };
    for (const Case& c : cases) {
      w->keyField()->clear();
      w->keyAgainField()->clear();
      QTest::keyClicks(w->keyField(), QString::fromUtf8(c.key));
      QTest::keyClicks(w->keyAgainField(), QString::fromUtf8(c.again));
      QVERIFY2(Line(w->hintLine()).contains(QString::fromUtf8(c.hint)), qPrintable(Line(w->hintLine())));
      QVERIFY(!w->primaryButton()->isEnabled());
      // Enter does nothing while something is missing.
      QTest::keyClick(w->keyField(), Qt::Key_Return);
      QVERIFY(!w->Running());
    }
    // A refused character marks the field and tells the rule to screen readers.
    QTest::keyClick(w->keyField(), Qt::Key_Backspace);
    // setText puts a refused character into the field without typing it; the typed "d" that
    // follows runs the check, which marks the field with a style sheet and writes the rule into
    // its accessible description.
    w->keyField()->setText(QStringLiteral("ab c"));
    QTest::keyClicks(w->keyField(), QStringLiteral("d"));
    QVERIFY(!w->keyField()->styleSheet().isEmpty());
    QVERIFY(w->keyField()->accessibleDescription().contains(QStringLiteral("Is Not Allowed")));
    QCOMPARE(Line(w->strengthLine()), QString());
    w->keyField()->clear();
    // A valid key clears the mark and brings back the strength line, which a refused key leaves
    // hidden.
    QTest::keyClicks(w->keyField(), QStringLiteral("Sesame42"));
    QCOMPARE(Line(w->strengthLine()), QStringLiteral("Strength: About 48 Bits, Fair"));
    QVERIFY(w->keyField()->styleSheet().isEmpty());
    // The toggle inside the field shows the key, and hides it again.
    QCOMPARE(w->keyField()->echoMode(), QLineEdit::Password);
    // One action switches the echo mode of both key fields together.
    w->showKeyAction()->trigger();
    QCOMPARE(w->keyField()->echoMode(), QLineEdit::Normal);
    QCOMPARE(w->keyAgainField()->echoMode(), QLineEdit::Normal);
    w->showKeyAction()->trigger();
    QCOMPARE(w->keyField()->echoMode(), QLineEdit::Password);
    QVERIFY(p.prompt.shown().empty());
  }

  // b.txt.vxo exists already, so the batch refuses b.txt rather than asking, encrypts a.txt and
  // leaves the existing output untouched; the button counts 2 files because the .vxo in the folder
  // is not counted.
  void aFolderBatchNamesTheFileItRefused() {
    Program p;
    const std::string folder = p.files + "batch/";
    std::filesystem::create_directories(folder);
    p.Write("batch/a.txt", "aaa");
    p.Write("batch/b.txt", "bbb");
    p.Write("batch/b.txt.vxo", "an output already there");
    auto w = p.Open(p.Inputs());
    // The folder is given without its trailing slash.
    w->SetFiles({p.files + "batch"});
    QCOMPARE(w->mode(), kEncryptJob);
    QCOMPARE(w->primaryButton()->accessibleName(), QStringLiteral("Encrypt 2 Files"));
    QVERIFY(w->filesView()->topLevelItem(0)->text(0).startsWith(QStringLiteral("2 Files, ")));
    TypeKeyAndEnter(*w, QStringLiteral("Sesame42"));
    QVERIFY(WaitForResult(*w));
    const QString result = w->resultLine()->text();
    QVERIFY2(result.contains(QStringLiteral("Files Done: 1")) && result.contains(QStringLiteral("Files Refused: 1")),
             qPrintable(result));
    // The refusal is reported as the full path of the refused file followed by ": ".
    QVERIFY2(result.contains(QString::fromStdString(folder + "b.txt: ")), qPrintable(result));
    QVERIFY(std::filesystem::exists(folder + "a.txt.vxo"));
    QCOMPARE(TempDir::Read(folder + "b.txt.vxo"), std::string("an output already there"));
    QVERIFY(p.prompt.shown().empty());
  }

  // With one file and an existing output, the run stops and offers Replace and Keep Both in the
  // window, with no box. Keep Both writes "report (2).pdf.vxo", the number going before the first
  // extension, and leaves the old output alone.
  void anExistingOutputOffersReplaceAndKeepBoth() {
    Program p;
    const std::string original = p.Write("report.pdf", "new content");
    p.Write("report.pdf.vxo", "an older output");
    auto w = p.Open(p.Inputs({original}));
    TypeKeyAndEnter(*w, QStringLiteral("Sesame42"));
    QVERIFY(WaitForResult(*w));
    QCOMPARE(w->resultLine()->text(), QStringLiteral("report.pdf.vxo Exists Already: Replace It, Or Keep Both Files."));
    QVERIFY(w->replaceButton()->isVisible() && w->keepBothButton()->isVisible());
    QCOMPARE(TempDir::Read(original + ".vxo"), std::string("an older output"));

    QTest::mouseClick(w->keepBothButton(), Qt::LeftButton);
    QVERIFY(WaitForResult(*w));
    QVERIFY2(w->resultLine()->text().startsWith(QStringLiteral("Written: report (2).pdf.vxo (")),
             qPrintable(w->resultLine()->text()));
    QCOMPARE(TempDir::Read(original + ".vxo"), std::string("an older output"));
    QVERIFY(std::filesystem::exists(p.files + "report (2).pdf.vxo"));
    QVERIFY(!w->keepBothButton()->isVisible());

    // Replace, offered the same way, replaces.
    w->SetIfExists(SimpleWindow::IfExists::kAsk);
    w->StartJob();
    QVERIFY(WaitForResult(*w));
    QTest::mouseClick(w->replaceButton(), Qt::LeftButton);
    QVERIFY(WaitForResult(*w));
    QVERIFY(w->resultLine()->text().startsWith(QStringLiteral("Written: report.pdf.vxo (")));
    QVERIFY(TempDir::Read(original + ".vxo") != "an older output");
    QVERIFY(p.prompt.shown().empty());
  }

  // truncate makes a 64 MiB file (64 << 20 = 67,108,864 bytes), and SlowJobIo makes the job long
  // enough to catch; the test waits for bytes_done > 0, so Escape arrives mid-job. Afterwards the
  // folder holds only big.bin and the window stays open.
  void escapeStopsTheJobAndNothingIsWritten() {
    Program p(SlowJobIo());
    const std::string big = p.files + "big.bin";
    std::ofstream(big).close();
    QVERIFY(truncate(big.c_str(), 64 << 20) == 0);
    auto w = p.Open(p.Inputs({big}));
    TypeKeyAndEnter(*w, QStringLiteral("Sesame42"));
    QVERIFY(QTest::qWaitFor([&] { return p.state->TakeReportCopy().bytes_done > 0; }, 10000));
    QVERIFY(w->stopButton()->isVisible() && w->stopButton()->isEnabled());
    QVERIFY(!w->keyField()->isEnabled() && !w->encryptButton()->isEnabled());
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(WaitForResult(*w));
    QCOMPARE(w->resultLine()->text(), QStringLiteral("Stopped, Nothing Written"));
    QCOMPARE(FolderNames(p.files), std::set<std::string>{"big.bin"});
    QVERIFY(w->isVisible());
    QVERIFY(p.prompt.shown().empty());
  }

  // Quitting during a job asks; the question closes itself, as Yes, when
  // the job ends first.
  void theQuitQuestionClosesItselfWhenTheJobEnds() {
    // Uses real Qt message boxes rather than the scripted prompt, so the quit question is an
    // actual modal widget that can close itself.
    Program p(SlowJobIo());
    QtUserPrompt boxes;
    auto w = std::make_unique<SimpleWindow>(*p.state, boxes, p.chooser, p.Inputs({p.Write("mid.bin", std::string(300000, 'm'))}),
                                            nullptr, nullptr, &p.io);
    w->ShowModeless();
    TypeKeyAndEnter(*w, QStringLiteral("Sesame42"));
    QVERIFY(w->Running());
    QString caption;
    vexo::test::WhenModalAppears([&caption](QWidget* box) { caption = box->windowTitle(); });
    // close() is posted to run from the event loop while the test waits; the box is never
    // answered, so the window hides only after the job ends and the question closes itself as Yes.
    QTimer::singleShot(0, w.get(), [&w] { w->close(); });
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 60000);
    QCOMPARE(caption, QString::fromLatin1(kQuitDuringJobCaption.data(), kQuitDuringJobCaption.size()));
    // The job was allowed to finish, so the full output exists.
    QVERIFY(std::filesystem::exists(p.files + "mid.bin.vxo"));
  }

  // Decrypting with a wrong key reports it in the result line, puts focus back in the key field
  // and writes no output; activateWindow is needed so the window can hold focus under test.
  void aWrongKeyPutsTheFocusInTheKeyField() {
    Program p;
    const std::string original = p.Write("notes.txt", std::string(100, 'n'));
    {
      auto w = p.Open(p.Inputs({original}));
      TypeKeyAndEnter(*w, QStringLiteral("Sesame42"));
      QVERIFY(WaitForResult(*w));
    }
    std::filesystem::remove(original);
    p.state->key_text.Clear();
    auto w = p.Open(p.Inputs({original + ".vxo"}));
    w->activateWindow();
    TypeKeyAndEnter(*w, QStringLiteral("Wrong1"), false);
    QVERIFY(WaitForResult(*w));
    QVERIFY2(w->resultLine()->text().contains(QStringLiteral("Type The Right Key")), qPrintable(w->resultLine()->text()));
    QCOMPARE(QApplication::focusWidget(), w->keyField());
    QVERIFY(!std::filesystem::exists(original));
    QVERIFY(p.prompt.shown().empty());
  }

  // SwitchToClassic closes the window with result kSwitchWindow and leaves the typed key in the
  // state; the classic window then shows the file as ORIGINAL with the key in force, and a new
  // simple window opened on the state's original_path gets back both the file and the key.
  void switchingToTheClassicWindowAndBackKeepsTheKeyAndTheFile() {
    Program p;
    const std::string original = p.Write("notes.txt", "notes");
    ProcessInputs in = p.Inputs({original});
    {
      auto w = p.Open(in);
      QTest::keyClicks(w->keyField(), QStringLiteral("Sesame42"));
      w->SwitchToClassic();
      QCOMPARE(w->result(), kSwitchWindow);
      QVERIFY(!w->isVisible());
    }
    QCOMPARE(p.state->key_text.str(), std::string("Sesame42"));

    // The classic window takes the file as its ORIGINAL, the key in force.
    in.started = true;
    in.files = std::vector<std::string>{original};
    {
      CTarnelDlg classic(*p.state, p.prompt, p.chooser, in, nullptr, nullptr, &p.io);
      classic.ShowModeless();
      QCOMPARE(classic.GetDlgItemText(IDC_ORIGINAL), original);
      QVERIFY(QString::fromStdString(classic.GetDlgItemText(IDC_KEY_IN_FORCE)).startsWith(QStringLiteral("Key In Force")));
    }
    // And back: the file is chosen, the key in the field and not asked again.
    in.files = std::vector<std::string>{p.state->original_path.str()};
    auto w = p.Open(in);
    QCOMPARE(w->files(), std::vector<std::string>{original});
    QCOMPARE(w->keyField()->text(), QStringLiteral("Sesame42"));
    QVERIFY(!w->keyAgainField()->isVisible());
    QVERIFY(w->primaryButton()->isEnabled());
    QVERIFY(p.prompt.shown().empty());
  }

  // Each listed accessible name must belong to exactly one control; Alt letters must not repeat,
  // ignoring case. Tool buttons are skipped, and a label counts only when it has a buddy.
  void everyControlHasItsNameAndItsLetter() {
    Program p;
    auto w = p.Open(p.Inputs({p.Write("notes.txt", "notes")}));
    std::set<QString> names;
    for (QWidget* child : w->findChildren<QWidget*>())
      if (!child->accessibleName().isEmpty()) names.insert(child->accessibleName());
    for (const char* name : {kSimpleEncryptName, kSimpleDecryptName, kSimpleFilesName, kSimpleChooseName, kSimpleKeyName,
                             kSimpleKeyAgainName, kSimpleShowKeyName, kSimpleSavedKeysName, kSimpleSaveAsName,
                             kSimpleExistsName, kSimpleProgressName, kSimpleStopName})
      QVERIFY2(names.count(QString::fromLatin1(name)) == 1, name);
    // No two controls share an Alt letter.
    std::set<QChar> letters;
    // Text without '&', or ending in one, passes; otherwise the lower-cased letter after it is
    // added, and a repeat fails, so "&Choose" and "&cancel" would clash on 'c'.
    auto letter = [&letters](const QString& text) {
      const qsizetype at = text.indexOf(QLatin1Char('&'));
      if (at < 0 || at + 1 >= text.size()) return true;
      return letters.insert(text.at(at + 1).toLower()).second;
    };
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
      if (!qobject_cast<QToolButton*>(b)) QVERIFY2(letter(b->text()), qPrintable(b->text()));
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->buddy() != nullptr) QVERIFY2(letter(l->text()), qPrintable(l->text()));
  }
};

// QTEST_MAIN builds the QApplication and runs each private slot as one test; the .moc include is
// needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SimpleWindowTest)
#include "SimpleWindowTest.moc"
