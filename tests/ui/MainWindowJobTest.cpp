// The main window around a running job: progress, Cancel, closing while a
// job runs, files dropped on the window, and typing in decrypt mode.
#include <QApplication>
#include <QPalette>
#include <QMessageBox>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "UiTestSupport.h"
#include "app/ProgramState.h"
#include "app/JobNotes.h"
#include "ui/StopSignals.h"
#include "app/WindowLines.h"
#include "app/Email.h"
#include "app/FileSide.h"
#include "ui/ActionDlg.h"
#include "ui/Key.h"
#include "ui/Framework.h"
#include "ui/TarnelDlg.h"

using namespace vexo;
using vexo::test::ScriptedChooser;
using vexo::test::ScriptedPrompt;
using vexo::test::FolderNames;
using vexo::test::SlowJobIo;
using vexo::test::TempDir;

class MainWindowJobTest : public QObject {
  Q_OBJECT

  struct Fixture {
    TempDir dir;
    std::string files;  // the user's files, apart from the program's own
    std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
    ScriptedPrompt prompt;
    ScriptedChooser chooser;
    JobIo io;
    std::unique_ptr<CTarnelDlg> dlg;

    // `boxes`: real message boxes instead of the scripted prompt.
    explicit Fixture(JobIo job_io = BulkJobIo(), UserPrompt* boxes = nullptr) : io(job_io) {
      files = dir.folder() + "files/";
      std::filesystem::create_directories(files);
      ProcessInputs in{dir.folder(), dir.folder(), {"vexosafe"}};
      dlg = std::make_unique<CTarnelDlg>(*state, boxes ? *boxes : static_cast<UserPrompt&>(prompt), chooser, in,
                                         nullptr, nullptr, &io);
      dlg->ShowModeless();
      state->key_text.Assign("Sesame42");
    }
    QString Text(int id) const { return QString::fromStdString(dlg->GetDlgItemText(id)); }
    void Click(int id) const { QTest::mouseClick(dlg->ControlAs<QAbstractButton>(id), Qt::LeftButton); }
    QLineEdit* Original() const { return dlg->ControlAs<QLineEdit>(IDC_ORIGINAL); }
    QProgressBar* Bar() const { return dlg->ControlAs<QProgressBar>(IDC_PROGRESS); }
    // A file of `size` zero bytes that takes no room on disk.
    std::string Sparse(const std::string& name, off_t size) const {
      const std::string path = files + name;
      std::ofstream(path, std::ios::binary).close();
      if (truncate(path.c_str(), size) != 0) return {};
      return path;
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
      std::ofstream(files + name, std::ios::binary) << bytes;
      return files + name;
    }
    // Drops `urls` on the window as the desktop would hand them over.
    void Drop(const QList<QUrl>& urls) const {
      QMimeData data;
      data.setUrls(urls);
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(dlg.get(), &enter);
      QVERIFY(enter.isAccepted());
      QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(dlg.get(), &drop);
    }
    // Starts encrypting a large file and waits until the job is under way.
    std::string StartLongJob() {
      const std::string original = Sparse("big.bin", 64 << 20);
      Drop({QUrl::fromLocalFile(QString::fromStdString(original))});
      Click(IDC_NOW);
      if (!QTest::qWaitFor([&] { return state->TakeReportCopy().bytes_done > 0; }, 10000)) return {};
      return original;
    }
  };

 private slots:
  void progressShowsWhileTheJobRunsAndCancelStopsIt() {
    Fixture f(SlowJobIo());
    QVERIFY(!f.dlg->Control(IDC_CANCEL_JOB)->isEnabled());
    const std::string original = f.StartLongJob();
    QVERIFY(!original.empty());
    // The bar, the speed and the time left follow the job; the status line
    // keeps its own text.
    QTRY_VERIFY_WITH_TIMEOUT(f.Bar()->value() >= 0 && f.dlg->Control(IDC_CANCEL_JOB)->isEnabled(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(f.Text(IDC_PROGRESS_TEXT).contains(QStringLiteral("/s   About ")), 5000);
    QVERIFY(f.Text(IDC_STATUS).startsWith(QStringLiteral("Bytes Processed = ")));
    QVERIFY(f.Bar()->value() < 100);

    f.Click(IDC_CANCEL_JOB);
    QTRY_COMPARE_WITH_TIMEOUT(f.Text(IDC_STATUS), QStringLiteral("Encryption Routine NOT Completed"), 10000);
    QTRY_VERIFY(!f.dlg->Control(IDC_CANCEL_JOB)->isEnabled());
    QCOMPARE(f.Bar()->value(), 0);
    QCOMPARE(f.Text(IDC_PROGRESS_TEXT), QString());
    // Nothing is left of the stopped job's file, and no box was shown.
    QCOMPARE(FolderNames(f.files), std::set<std::string>{"big.bin"});
    QVERIFY(f.prompt.shown().empty());

    // The next job runs as ever.
    const std::string small = f.Write("small.txt", "a small file");
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(small))});
    f.Click(IDC_NOW);
    QTRY_COMPARE_WITH_TIMEOUT(f.Text(IDC_STATUS), QStringLiteral("Encryption Completed.  Bytes Processed = 12"),
                              10000);
    // The idle bar is empty, without a share; the result area names the file.
    QCOMPARE(f.Bar()->value(), 0);
    QVERIFY(!f.Bar()->isTextVisible());
    QVERIFY(f.Text(IDC_RESULT).startsWith(QStringLiteral("small.txt.vxo (")));
    QVERIFY(f.Text(IDC_RESULT).endsWith(QStringLiteral(" Bytes)")));
    QVERIFY(f.dlg->Control(IDC_SHOW_IN_FOLDER)->isEnabled());
    QVERIFY(f.prompt.broken().empty());
  }

  void closingDuringAJobAsksAndLeavesNoOutput() {
    Fixture f(SlowJobIo());
    QVERIFY(!f.StartLongJob().empty());

    // Escape does nothing while the job runs; the close box and Quit ask,
    // and No keeps both the window and the job.
    QTest::keyClick(f.dlg.get(), Qt::Key_Escape);
    QVERIFY(f.dlg->isVisible());
    QVERIFY(f.prompt.shown().empty());
    f.prompt.Expect(BoxResult::kNo);
    f.dlg->close();
    f.prompt.Expect(BoxResult::kNo);
    f.Click(IDC_QUIT);
    QVERIFY(f.dlg->isVisible());
    QVERIFY(f.dlg->JobBusy());
    QCOMPARE(f.prompt.shown().size(), std::size_t{2});
    for (const auto& box : f.prompt.shown()) {
      QCOMPARE(box.caption, std::string(kQuitDuringJobCaption));
      QCOMPARE(box.text, std::string(kQuitDuringJobText));
      QCOMPARE(box.style, BoxStyle::kYesNoExclamationDefaultNo);
    }

    // Files dropped together wait for no job: the user is told to wait.
    const std::string one = f.Write("one.txt", "1");
    const std::string two = f.Write("two.txt", "2");
    f.prompt.Expect(BoxResult::kOk);
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(one)), QUrl::fromLocalFile(QString::fromStdString(two))});
    QCOMPARE(f.prompt.shown().size(), std::size_t{3});
    QCOMPARE(f.prompt.shown()[2].caption, std::string(kBusyCaption));
    QVERIFY(f.dlg->JobBusy());

    // Yes: the job stops, its unfinished file goes, then the window.
    f.prompt.Expect(BoxResult::kYes);
    f.dlg->close();
    QVERIFY(!f.dlg->isVisible());
    QCOMPARE(FolderNames(f.files), (std::set<std::string>{"big.bin", "one.txt", "two.txt"}));
    QVERIFY(f.prompt.broken().empty());
  }

  void aStopSignalStopsTheJobAndClosesTheWindow() {
    Fixture f(SlowJobIo());
    StopSignalWatch watch;
    QVERIFY(watch.active());
    connect(&watch, &StopSignalWatch::stopAsked, f.dlg.get(), [&f](int n) { f.dlg->OnStopSignal(n); });
    QVERIFY(!f.StartLongJob().empty());
    // Under way: its unfinished file is there.
    QCOMPARE(FolderNames(f.files).size(), std::size_t{2});

    // As at logout: no question, the job stops, its file goes, the window closes.
    QCOMPARE(raise(SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!f.dlg->isVisible(), 10000);
    QCOMPARE(f.dlg->EndedBySignal(), SIGTERM);
    QVERIFY(!f.dlg->JobBusy());
    QCOMPARE(FolderNames(f.files), std::set<std::string>{"big.bin"});
    QVERIFY(f.prompt.shown().empty());
    QVERIFY(f.prompt.broken().empty());
  }

  // A box the request's tick shows (here: no key) holds the tick, and the
  // pump waiting for it, until the box closes: the signal closes the box
  // and the window once the tick has returned, never waiting on itself.
  void aStopSignalWhileATicksBoxIsOpenEndsTheWindow() {
    QtUserPrompt boxes;
    Fixture f(BulkJobIo(), &boxes);
    StopSignalWatch watch;
    connect(&watch, &StopSignalWatch::stopAsked, f.dlg.get(), [&f](int n) { f.dlg->OnStopSignal(n); });
    f.state->key_text.Clear();
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(f.Write("one.txt", "one")))});
    bool box_seen = false;
    vexo::test::WhenModalAppears([&box_seen](QWidget* box) {
      box_seen = qobject_cast<QMessageBox*>(box) != nullptr;
      raise(SIGTERM);
    });
    f.Click(IDC_NOW);
    QTRY_VERIFY_WITH_TIMEOUT(!f.dlg->isVisible(), 10000);
    QVERIFY(box_seen);
    QCOMPARE(f.dlg->EndedBySignal(), SIGTERM);
    QCOMPARE(FolderNames(f.files), std::set<std::string>{"one.txt"});
  }

  void olderUnfinishedFilesAreToldOnce() {
    Fixture f;
    const std::string small = f.Write("small.txt", "a small file");
    f.Write("small.txt.vxo.incomplete-Old123", "left by a job cut off");
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(small))});
    f.prompt.Expect(BoxResult::kOk);
    f.Click(IDC_NOW);
    QTRY_COMPARE_WITH_TIMEOUT(f.Text(IDC_STATUS), QStringLiteral("Encryption Completed.  Bytes Processed = 12"),
                              10000);
    QTRY_COMPARE_WITH_TIMEOUT(f.prompt.shown().size(), std::size_t{1}, 5000);
    QCOMPARE(f.prompt.shown()[0].caption, std::string(kLeftoversCaption));
    QVERIFY(f.prompt.shown()[0].text.find("small.txt.vxo.incomplete-Old123") != std::string::npos);
    QVERIFY(FolderNames(f.files).count("small.txt.vxo.incomplete-Old123") == 1);
    QVERIFY(f.prompt.broken().empty());
  }

  void enterInAFieldNeverClosesAndEscapeClosesAnIdleWindow() {
    Fixture f;
    QVERIFY(!f.dlg->ControlAs<QPushButton>(IDC_QUIT)->isDefault());
    f.Original()->setFocus();
    QTest::keyClick(f.Original(), Qt::Key_Return);
    QTest::keyClick(f.dlg->ControlAs<QLineEdit>(IDC_RESULTING), Qt::Key_Enter);
    QVERIFY(f.dlg->isVisible());
    QTest::keyClick(f.dlg.get(), Qt::Key_Escape);
    QVERIFY(!f.dlg->isVisible());
    QVERIFY(f.prompt.shown().empty());
  }

  void aDroppedFileSetsTheModeAndBothFields() {
    Fixture f;
    // The fields hand drops to the window rather than taking the address as text.
    QVERIFY(!f.Original()->acceptDrops());
    QVERIFY(f.dlg->acceptDrops());
    const std::string vxo = f.Write("letter one.txt.vxo", "not really encrypted");
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(vxo))});
    QCOMPARE(f.state->mode, int{kDecryptMode});
    QCOMPARE(f.Text(IDC_NOW), QStringLiteral("&Decrypt Now"));
    QCOMPARE(f.Original()->text(), QString::fromStdString(vxo));
    QCOMPARE(f.Text(IDC_RESULTING), QString::fromStdString(f.files + "letter one.txt"));

    const std::string plain = f.Write("notes.txt", "n");
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(plain))});
    QCOMPARE(f.state->mode, int{kEncryptMode});
    QCOMPARE(f.state->original_path.str(), plain);
    QCOMPARE(f.state->resulting_path.str(), plain + ".vxo");

    // Anything not on this computer is refused whole, with the reason.
    f.prompt.Expect(BoxResult::kOk);
    f.Drop({QUrl(QStringLiteral("https://example.com/report.pdf")), QUrl::fromLocalFile(QStringLiteral("/tmp/x"))});
    QCOMPARE(f.prompt.shown().size(), std::size_t{1});
    QCOMPARE(f.prompt.shown()[0].caption, std::string(kNotLocalCaption));
    QVERIFY(f.prompt.shown()[0].text.find("https://example.com/report.pdf") == 0);
    QCOMPARE(f.state->original_path.str(), plain);
    QVERIFY(f.prompt.broken().empty());
  }

  void aFileAddressTypedInIsTheLocalPath() {
    Fixture f;
    const std::string plain = f.Write("memo.txt", "m");
    f.Original()->setFocus();
    QTest::keyClicks(f.Original(), QUrl::fromLocalFile(QString::fromStdString(plain)).toString());
    QCOMPARE(f.Original()->text(), QString::fromStdString(plain));
    QCOMPARE(f.state->original_path.str(), plain);
    QCOMPARE(f.state->resulting_path.str(), plain + ".vxo");
    QVERIFY(f.prompt.shown().empty());
  }

  void droppedFilesAreDoneInTurnWithASummary() {
    Fixture f;
    std::vector<std::string> plain;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) plain.push_back(f.Write(name, std::string("file ") + name));
    f.Write("b.txt.vxo", "an earlier result");
    // b's RESULTING exists: the usual question, answered No; then the summary.
    f.prompt.Expect(BoxResult::kNo);
    f.prompt.Expect(BoxResult::kOk);
    QList<QUrl> urls;
    for (const std::string& p : plain) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    f.Drop(urls);
    QTRY_COMPARE_WITH_TIMEOUT(f.prompt.shown().size(), std::size_t{2}, 20000);
    QCOMPARE(f.prompt.shown()[0].caption, std::string(kExistsCaption));
    QCOMPARE(f.prompt.shown()[1].caption, std::string(kQueueSummaryCaption));
    QCOMPARE(f.prompt.shown()[1].text, "Files Done: 2\r\nFiles Refused: 1\r\nFiles Failed: 0\r\n\r\n"
                                       "Refused:\r\n" + f.files + "b.txt: RESULTING File ALREADY EXISTS");
    QVERIFY(std::filesystem::exists(f.files + "a.txt.vxo"));
    QCOMPARE(TempDir::Read(f.files + "b.txt.vxo"), std::string("an earlier result"));
    QVERIFY(std::filesystem::exists(f.files + "c.txt.vxo"));

    // The encrypted files dropped together decrypt in turn the same way.
    std::filesystem::remove(f.files + "a.txt");
    std::filesystem::remove(f.files + "c.txt");
    f.prompt.Expect(BoxResult::kOk);
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(f.files + "a.txt.vxo")),
            QUrl::fromLocalFile(QString::fromStdString(f.files + "c.txt.vxo"))});
    QTRY_COMPARE_WITH_TIMEOUT(f.prompt.shown().size(), std::size_t{3}, 20000);
    QCOMPARE(f.prompt.shown()[2].text, std::string("Files Done: 2\r\nFiles Refused: 0\r\nFiles Failed: 0"));
    QCOMPARE(TempDir::Read(f.files + "a.txt"), std::string("file a.txt"));
    QCOMPARE(TempDir::Read(f.files + "c.txt"), std::string("file c.txt"));
    QVERIFY(f.prompt.broken().empty());
  }

  // A drop of many files goes to the worker directly: it waits for no tick
  // of the pump (700 ms each), and ends with one summary, every output whole.
  void aDropOfManyFilesWaitsForNoTick() {
    Fixture f;
    QList<QUrl> urls;
    for (int i = 0; i < 200; ++i)
      urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.Write("f" + std::to_string(i), std::string(4096, 'x')))));
    f.prompt.Expect(BoxResult::kOk);  // the summary
    const std::size_t ticks_before = f.dlg->TicksTaken();
    f.Drop(urls);
    QTRY_COMPARE_WITH_TIMEOUT(f.prompt.shown().size(), std::size_t{1}, 60000);
    // Each file waiting for a tick would take 200 of them.
    QVERIFY2(f.dlg->TicksTaken() - ticks_before <= 20, std::to_string(f.dlg->TicksTaken() - ticks_before).c_str());
    QCOMPARE(f.prompt.shown()[0].text, std::string("Files Done: 200\r\nFiles Refused: 0\r\nFiles Failed: 0"));
    for (int i = 0; i < 200; ++i)
      QVERIFY(std::filesystem::file_size(f.files + "f" + std::to_string(i) + ".vxo") > std::uintmax_t{4096 + 32});
    QCOMPARE(FolderNames(f.files).size(), std::size_t{400});
    QVERIFY(f.prompt.broken().empty());
  }

  // Outputs of a batch that exist: one question says how many, and Yes To
  // All answers it for every one of them.
  void yesToAllAnswersEveryReplaceQuestionOfABatch() {
    Fixture f;
    QList<QUrl> urls;
    for (const char* name : {"a", "b", "c"}) {
      urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.Write(name, std::string("new ") + name))));
      f.Write(std::string(name) + ".vxo", "an earlier result");
    }
    f.prompt.Expect(BoxResult::kYesToAll);
    f.prompt.Expect(BoxResult::kOk);  // the summary
    f.Drop(urls);
    QTRY_COMPARE_WITH_TIMEOUT(f.prompt.shown().size(), std::size_t{2}, 20000);
    QCOMPARE(f.prompt.shown()[0].caption, std::string(kExistsCaption));
    QCOMPARE(f.prompt.shown()[0].style, BoxStyle::kYesNoAllExclamationDefaultNo);
    QVERIFY(f.prompt.shown()[0].text.rfind("This Question Concerns 3 Files", 0) == 0);
    QCOMPARE(f.prompt.shown()[1].text, std::string("Files Done: 3\r\nFiles Refused: 0\r\nFiles Failed: 0"));
    for (const char* name : {"a", "b", "c"}) QVERIFY(TempDir::Read(f.files + name + ".vxo") != "an earlier result");
    QVERIFY(f.prompt.broken().empty());
  }

  // A dropped folder follows its files whatever the mode: plain files are
  // encrypted, .vxo files decrypted; the summary says which was done and
  // names every file refused or skipped with its reason.
  void aDroppedFolderFollowsItsFiles() {
    Fixture f;
    std::filesystem::create_directories(f.files + "album/inner dir");
    const std::string a = f.Write("album/a.txt", "first");
    const std::string b = f.Write("album/inner dir/b c.txt", "second");
    f.Write("album/old.vxo", "kept as it is");
    std::filesystem::create_symlink("a.txt", f.files + "album/link");
    const std::string damaged = "Refused:\r\n" + f.files + "album/old.vxo: File Appears Damaged, Not Correct Length.";
    const std::string skipped = "Skipped:\r\n" + f.files + "album/link: a link, never followed";
    f.prompt.Expect(BoxResult::kOk);
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(f.files + "album"))});
    QTRY_COMPARE_WITH_TIMEOUT(f.prompt.shown().size(), std::size_t{1}, 20000);
    QCOMPARE(f.prompt.shown()[0].caption, std::string(kQueueSummaryCaption));
    QCOMPARE(f.prompt.shown()[0].text, "Files Done: 2\r\nFiles Refused: 1\r\nFiles Failed: 0\r\nFiles Skipped: 1\r\n"
                                       "Files Encrypted: 2\r\nFiles Decrypted: 0\r\n\r\n" + damaged + "\r\n\r\n" + skipped);
    QVERIFY(std::filesystem::exists(a + ".vxo"));
    QVERIFY(std::filesystem::exists(b + ".vxo"));
    QCOMPARE(TempDir::Read(f.files + "album/old.vxo"), std::string("kept as it is"));

    // A folder of .vxo files dropped in encrypt mode is decrypted.
    std::filesystem::remove(a);
    std::filesystem::remove(b);
    QCOMPARE(f.state->mode, int{kEncryptMode});
    f.prompt.Expect(BoxResult::kOk);  // the summary
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(f.files + "album"))});
    QTRY_COMPARE_WITH_TIMEOUT(f.prompt.shown().size(), std::size_t{2}, 20000);
    QCOMPARE(f.prompt.shown()[1].text, "Files Done: 2\r\nFiles Refused: 1\r\nFiles Failed: 0\r\nFiles Skipped: 1\r\n"
                                       "Files Encrypted: 0\r\nFiles Decrypted: 2\r\n\r\n" + damaged + "\r\n\r\n" + skipped);
    QCOMPARE(TempDir::Read(a), std::string("first"));
    QCOMPARE(TempDir::Read(b), std::string("second"));
    QVERIFY(f.prompt.broken().empty());
  }

  // A drop is one batch: one bar counts every file, and the bytes of all.
  // Cancel stops the file running; those written before it get their names,
  // the rest is counted as stopped, and nothing unfinished is left.
  void aDropIsOneBatchOnOneBarAndCancelKeepsWhatWasDone() {
    Fixture f(SlowJobIo());
    const std::string first = f.Write("first.txt", "one");
    const std::string big = f.Sparse("big.bin", 64 << 20);
    const std::string last = f.Write("last.txt", "three");
    f.prompt.Expect(BoxResult::kOk);  // the summary
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(first)), QUrl::fromLocalFile(QString::fromStdString(big)),
            QUrl::fromLocalFile(QString::fromStdString(last))});
    auto* rate = f.dlg->ControlAs<QLabel>(IDC_PROGRESS_TEXT);
    QTRY_VERIFY_WITH_TIMEOUT(rate->text().startsWith(QStringLiteral("1 Of 3 Files   ")), 10000);
    QVERIFY(f.Bar()->isTextVisible());
    QVERIFY(f.Bar()->value() < 100);
    QVERIFY(f.dlg->Control(IDC_CANCEL_JOB)->isEnabled());
    f.Click(IDC_CANCEL_JOB);
    QTRY_COMPARE_WITH_TIMEOUT(f.prompt.shown().size(), std::size_t{1}, 10000);
    QCOMPARE(f.prompt.shown()[0].caption, std::string(kQueueSummaryCaption));
    QCOMPARE(f.prompt.shown()[0].text, std::string("Files Done: 1\r\nFiles Refused: 0\r\nFiles Failed: 0\r\n"
                                                   "Files Stopped Or Not Started: 2"));
    QCOMPARE(FolderNames(f.files), (std::set<std::string>{"first.txt", "first.txt.vxo", "big.bin", "last.txt"}));
    // The bar is idle again and the window takes the next file.
    QVERIFY(!f.Bar()->isTextVisible());
    QVERIFY(rate->text().isEmpty());
    QVERIFY(f.Original()->isEnabled());
    QVERIFY(f.prompt.broken().empty());
  }

  // A signal mid-batch: the window closes and no output is left unfinished
  // or unnamed; the one written whole but not yet named goes too.
  void aStopSignalDuringABatchLeavesNoTemporary() {
    Fixture f(SlowJobIo());
    StopSignalWatch watch;
    QVERIFY(watch.active());
    connect(&watch, &StopSignalWatch::stopAsked, f.dlg.get(), [&f](int n) { f.dlg->OnStopSignal(n); });
    const std::string first = f.Write("first.txt", "one");
    const std::string big = f.Sparse("big.bin", 64 << 20);
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(first)), QUrl::fromLocalFile(QString::fromStdString(big))});
    QTRY_VERIFY_WITH_TIMEOUT(f.state->TakeReportCopy().bytes_done > 0 && FolderNames(f.files).size() == 4, 10000);
    QCOMPARE(raise(SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!f.dlg->isVisible(), 10000);
    QCOMPARE(FolderNames(f.files), (std::set<std::string>{"first.txt", "big.bin"}));
    QVERIFY(f.prompt.shown().empty());
  }

  void typingInDecryptModeWaitsUntilEditingEnds() {
    Fixture f;
    f.Click(IDC_MODE);
    f.Original()->setFocus();
    QTest::keyClicks(f.Original(), QStringLiteral("/nowhere/a"));
    QCOMPARE(f.Text(IDC_RESULTING), QStringLiteral("/nowhere/a"));
    QTest::qWait(900);  // a tick passes: still no box
    QVERIFY(f.prompt.shown().empty());

    // Enter ends the edit: one box, and the window stays.
    f.prompt.Expect(BoxResult::kOk);
    QTest::keyClick(f.Original(), Qt::Key_Return);
    QCOMPARE(f.prompt.shown().size(), std::size_t{1});
    QCOMPARE(f.prompt.shown()[0].caption, std::string(kSameFileCaption));
    QVERIFY(f.dlg->isVisible());
    QTest::keyClick(f.Original(), Qt::Key_Return);  // nothing edited since
    QCOMPARE(f.prompt.shown().size(), std::size_t{1});

    f.Original()->setFocus();
    QTest::keyClicks(f.Original(), QStringLiteral(".vxo"));
    QTest::keyClick(f.Original(), Qt::Key_Return);
    QCOMPARE(f.Text(IDC_RESULTING), QStringLiteral("/nowhere/a"));
    QCOMPARE(f.prompt.shown().size(), std::size_t{1});
    QVERIFY(f.prompt.broken().empty());
  }

  // While a job runs nothing it is about can change; afterwards the result
  // names the job's own file, not what the fields were made to say.
  void theWindowIsLockedDuringAJobAndTheResultIsTheJobs() {
    Fixture f(SlowJobIo());
    const std::string original = f.StartLongJob();
    QVERIFY(!original.empty());
    // Encrypt Now too: Cancel is the way to stop the job, and no Busy box
    // can come from it.
    const int locked[] = {IDC_MODE,        IDC_BROWSE_FILE, IDC_BROWSE_FOLDER, IDC_ORIGINAL,      IDC_RESULTING,
                          IDC_SAME_FOLDER, IDC_KEY,         IDC_SETTINGS,      IDC_ACTION_EMAIL,  IDC_RUN_DECRYPTED,
                          IDC_NOW};
    const int open[] = {IDC_CANCEL_JOB, IDC_MINI_HELP, IDC_MASTER_HELP, IDC_INFO, IDC_ABOUT, IDC_QUIT};
    for (int id : locked) QVERIFY2(!f.dlg->Control(id)->isEnabled(), qPrintable(QString::number(id)));
    for (int id : open) QVERIFY2(f.dlg->Control(id)->isEnabled(), qPrintable(QString::number(id)));
    // A mode switch by any way is refused, and so is a dropped file.
    f.Click(IDC_MODE);
    f.dlg->OnModeToggle();
    QCOMPARE(f.state->mode, int{kEncryptMode});
    QCOMPARE(f.Original()->text(), QString::fromStdString(original));
    const std::string other = f.Write("other.txt", "o");
    f.prompt.Expect(BoxResult::kOk);
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(other))});
    QCOMPARE(f.prompt.shown().back().caption, std::string(kBusyCaption));
    QCOMPARE(f.state->original_path.str(), original);

    f.Click(IDC_CANCEL_JOB);
    QTRY_VERIFY_WITH_TIMEOUT(!f.dlg->JobBusy(), 10000);
    QTRY_VERIFY(f.dlg->Control(IDC_MODE)->isEnabled());
    for (int id : locked) QVERIFY(f.dlg->Control(id)->isEnabled());
    QCOMPARE(f.Text(IDC_RESULT), QString());  // a stopped job wrote nothing

    // A finished job names its own RESULTING file, even once the mode and
    // the fields have changed since.
    const std::string small = f.Write("small.txt", "twelve bytes");
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(small))});
    f.Click(IDC_NOW);
    QTRY_VERIFY_WITH_TIMEOUT(!f.Text(IDC_RESULT).isEmpty(), 10000);
    f.Click(IDC_MODE);
    QCOMPARE(f.state->mode, int{kDecryptMode});
    const JobReport report = f.state->TakeReportCopy();
    QCOMPARE(report.resulting_path, small + ".vxo");
    QVERIFY(f.Text(IDC_RESULT).startsWith(QStringLiteral("small.txt.vxo (")));
    QVERIFY(f.prompt.broken().empty());
  }

  // A 64-byte file (whole blocks, no fill) decrypted with a wrong key: the
  // window says the key could not be checked, and screen readers hear it.
  void aKeyThatCouldNotBeCheckedIsSaid() {
    Fixture f;
    const std::string plain = f.Write("two-blocks.bin", std::string(64, 'z'));
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(plain))});
    f.Click(IDC_NOW);
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(plain + ".vxo") && !f.dlg->JobBusy(), 10000);
    QTRY_VERIFY(!f.Text(IDC_RESULT).isEmpty());
    QVERIFY(!f.dlg->Control(IDC_RESULT_NOTE)->isVisibleTo(f.dlg.get()));  // encrypting checks nothing
    std::filesystem::remove(plain);

    f.state->key_text.Assign("NotTheKey9");
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(plain + ".vxo"))});
    f.Click(IDC_NOW);
    QTRY_COMPARE_WITH_TIMEOUT(f.Text(IDC_STATUS), QStringLiteral("Decryption Completed.   Bytes Processed = 64"),
                              10000);
    QTRY_VERIFY(f.dlg->Control(IDC_RESULT_NOTE)->isVisibleTo(f.dlg.get()));
    QCOMPARE(f.Text(IDC_RESULT_NOTE), QString::fromUtf8(kKeyUncheckedNote.data(), kKeyUncheckedNote.size()));
    QVERIFY(f.Text(IDC_RESULT).startsWith(QStringLiteral("two-blocks.bin (64 Bytes)")));
    QVERIFY(f.dlg->Control(IDC_STATUS)->accessibleDescription().contains(
        QStringLiteral("The Key Could Not Be Checked For This File.")));
    QVERIFY(f.prompt.broken().empty());
  }

  // Every label that shows a value gives that value to screen readers.
  void valueLabelsAreReadByScreenReaders() {
    Fixture f(SlowJobIo());
    auto read = [&f](int id) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.dlg->Control(id));
      return a ? a->text(QAccessible::Name) : QString();
    };
    QTRY_COMPARE(read(IDC_KEY_IN_FORCE), QStringLiteral("Key In Force: Typed (64 Bits)"));
    const std::string big = f.StartLongJob();
    QVERIFY(!big.empty());
    auto* rate = f.dlg->ControlAs<QLabel>(IDC_PROGRESS_TEXT);
    QTRY_VERIFY_WITH_TIMEOUT(rate->text().contains(QStringLiteral("/s")), 10000);
    QVERIFY2(read(IDC_PROGRESS_TEXT).contains(QStringLiteral("/s")), qPrintable(read(IDC_PROGRESS_TEXT)));
    f.Click(IDC_CANCEL_JOB);
    QTRY_VERIFY_WITH_TIMEOUT(!f.dlg->JobBusy(), 10000);

    // A 64-byte file decrypted with another key: the result and its note.
    Fixture g;
    const std::string plain = g.Write("two-blocks.bin", std::string(64, 'z'));
    g.Drop({QUrl::fromLocalFile(QString::fromStdString(plain))});
    g.Click(IDC_NOW);
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(plain + ".vxo") && !g.dlg->JobBusy(), 10000);
    QTRY_VERIFY(g.dlg->Control(IDC_NOW)->isEnabled());  // the window has taken the job's end
    std::filesystem::remove(plain);
    g.state->key_text.Assign("NotTheKey9");
    g.Drop({QUrl::fromLocalFile(QString::fromStdString(plain + ".vxo"))});
    g.Click(IDC_NOW);
    QTRY_VERIFY_WITH_TIMEOUT(g.dlg->Control(IDC_RESULT_NOTE)->isVisibleTo(g.dlg.get()), 10000);
    auto read_g = [&g](int id) { return QAccessible::queryAccessibleInterface(g.dlg->Control(id))->text(QAccessible::Name); };
    QCOMPARE(read_g(IDC_RESULT), QStringLiteral("Last RESULTING File: ") + g.Text(IDC_RESULT));
    QVERIFY(read_g(IDC_RESULT).contains(QStringLiteral("two-blocks.bin (64 Bytes)")));
    QVERIFY(read_g(IDC_RESULT_NOTE).contains(QString::fromUtf8(kKeyUncheckedNote.data(), kKeyUncheckedNote.size())));
    QTRY_COMPARE(read_g(IDC_KEY_IN_FORCE), QStringLiteral("Key In Force: Typed (80 Bits)"));

    // A new ORIGINAL: the last job's result and note are about another file.
    g.Drop({QUrl::fromLocalFile(QString::fromStdString(g.Write("next.txt", "n")))});
    QCOMPARE(g.Text(IDC_RESULT), QString());
    QVERIFY(!g.dlg->Control(IDC_RESULT_NOTE)->isVisibleTo(g.dlg.get()));
    QCOMPARE(read_g(IDC_RESULT), QStringLiteral("Last RESULTING File"));
    QVERIFY(f.prompt.broken().empty() && g.prompt.broken().empty());
  }

  // Real boxes: a Busy box open when the job ends closes, and so does the
  // quit question, after which the window quits as asked.
  void boxesAboutAJobCloseWhenItEnds() {
    QtUserPrompt boxes;
    {
      Fixture f(SlowJobIo(), &boxes);
      QVERIFY(!f.StartLongJob().empty());
      bool seen = false;
      test::WhenModalAppears([&](QWidget* w) {
        seen = qobject_cast<QMessageBox*>(w) != nullptr;
        f.dlg->OnCancelJob();  // the job ends while the box is open
      });
      f.Drop({QUrl::fromLocalFile(QString::fromStdString(f.Write("other.txt", "o")))});  // returns once it closed
      QVERIFY(seen);
      QVERIFY(!f.dlg->JobBusy());
      QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
    {
      Fixture f(SlowJobIo(), &boxes);
      QVERIFY(!f.StartLongJob().empty());
      test::WhenModalAppears([&](QWidget*) { f.dlg->OnCancelJob(); });
      f.Click(IDC_QUIT);
      QTRY_VERIFY_WITH_TIMEOUT(!f.dlg->isVisible(), 10000);
      QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
  }

  // Dragging over the window shows the selection's pair of colours, which
  // each theme makes readable, in a light and in a dark palette.
  void theDropHighlightIsReadableInLightAndDarkThemes() {
    const QPalette saved = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    for (const QPalette& palette : {saved, dark}) {
      QApplication::setPalette(palette);
      Fixture f;
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(QString::fromStdString(f.Write("x.txt", "x")))});
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(f.dlg.get(), &enter);
      const QPalette shown = f.Original()->palette();
      QCOMPARE(shown.color(QPalette::Base), palette.color(QPalette::Highlight));
      QCOMPARE(shown.color(QPalette::Text), palette.color(QPalette::HighlightedText));
      QDragLeaveEvent leave;
      QApplication::sendEvent(f.dlg.get(), &leave);
    }
    QApplication::setPalette(saved);
  }

  // The key in force on the main window, after every way it changes.
  void theKeyInForceLineFollowsTheKey() {
    Fixture f;
    auto line = [&f] { return f.Text(IDC_KEY_IN_FORCE); };
    QTRY_COMPARE(line(), QStringLiteral("Key In Force: Typed (64 Bits)"));  // the fixture's key
    // Cancel in the Key dialog leaves no key in force.
    test::WhenModalAppears([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    f.Click(IDC_KEY);
    QCOMPARE(line(), QStringLiteral("No Key In Force"));
    QCOMPARE(f.dlg->focusWidget(), f.dlg->Control(IDC_KEY));  // the focus comes back
    // Typed and OK.
    test::WhenModalAppears([&f](QWidget*) {
      auto* key = f.dlg->keyDialog().ControlAs<QLineEdit>(CKeyDlg::IDC_KEY_FIELD);
      key->clear();
      QTest::keyClicks(key, QStringLiteral("abc"));
      QTest::mouseClick(f.dlg->keyDialog().ControlAs<QAbstractButton>(CKeyDlg::IDC_KEY_OK), Qt::LeftButton);
    });
    f.Click(IDC_KEY);
    QCOMPARE(line(), QStringLiteral("Key In Force: Typed (24 Bits)"));
    QVERIFY(f.prompt.broken().empty());
  }

  // Ctrl+O, F1, Ctrl+Q and the tab order of the files, key and job first.
  void theKeyboardReachesTheJobFirst() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.dlg.get()));
    f.Original()->setFocus();
    const int expected[] = {IDC_BROWSE_FILE, IDC_RESULTING, IDC_KEY, IDC_NOW};
    for (int id : expected) {
      QWidget* next = QApplication::focusWidget()->nextInFocusChain();
      while (!(next->focusPolicy() & Qt::TabFocus) || !next->isEnabled() || !next->isVisible())
        next = next->nextInFocusChain();
      QCOMPARE(next, f.dlg->Control(id));
      next->setFocus(Qt::TabFocusReason);
    }
    // Ctrl+O: Browse For File (cancelled), the focus back on its button.
    QTest::keyClick(f.dlg.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.chooser.initials.size(), std::size_t{1});
    QCOMPARE(f.dlg->focusWidget(), f.dlg->Control(IDC_BROWSE_FILE));
    // F1: Mini Help, in the Text Browser.
    f.state->use_notepad = 0;
    QString shown;
    test::WhenModalAppears([&shown](QWidget* w) {
      shown = w->windowTitle();
      QTest::keyClick(w, Qt::Key_Escape);
    });
    QTest::keyClick(f.dlg.get(), Qt::Key_F1);
    QCOMPARE(shown, QStringLiteral("[ 3 ]  Text Browser"));
    QCOMPARE(f.dlg->focusWidget(), f.dlg->Control(IDC_MINI_HELP));
    // Ctrl+Q quits an idle window.
    f.dlg->activateWindow();  // the platform here gives it back to no window by itself
    QVERIFY(QTest::qWaitForWindowActive(f.dlg.get()));
    // Shortcuts follow the focus window, which a loaded machine may hand
    // back a little after the widget counts as active.
    QTRY_COMPARE(QGuiApplication::focusWindow(), f.dlg->windowHandle());
    QTest::keyClick(f.dlg.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!f.dlg->isVisible());
    QVERIFY(f.prompt.broken().empty());
  }

  void ctrlQAsksDuringAJob() {
    Fixture f(SlowJobIo());
    QVERIFY(!f.StartLongJob().empty());
    f.prompt.ExpectCaption(std::string(kQuitDuringJobCaption), BoxResult::kNo);
    QTest::keyClick(f.dlg.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(f.dlg->isVisible());
    QVERIFY(f.dlg->JobBusy());
    f.Click(IDC_CANCEL_JOB);
    QTRY_VERIFY_WITH_TIMEOUT(!f.dlg->JobBusy(), 10000);
    QVERIFY(f.prompt.broken().empty());
  }

  // No to replacing an existing RESULTING file puts the focus on RESULTING.
  void declinedReplaceGoesToResulting() {
    Fixture f;
    const std::string plain = f.Write("kept.txt", "k");
    f.Write("kept.txt.vxo", "an earlier result");
    f.Drop({QUrl::fromLocalFile(QString::fromStdString(plain))});
    f.prompt.ExpectCaption(std::string(kExistsCaption), BoxResult::kNo);
    f.Click(IDC_NOW);
    QTRY_COMPARE_WITH_TIMEOUT(f.prompt.shown().size(), std::size_t{1}, 5000);
    QTRY_COMPARE(f.dlg->focusWidget(), f.dlg->Control(IDC_RESULTING));
    QVERIFY(f.prompt.broken().empty());
  }

  // Run Decrypted File and Email with an opener and a mail program that
  // start and fail: each says so, with the program and its exit status.
  void failingProgramsAreTold() {
    Fixture f;
    TempDir bin;
    for (const char* name : {"xdg-open", "xdg-email"}) {
      const std::string script = bin.Write(name, "#!/bin/sh\nexit 3\n");
      chmod(script.c_str(), 0755);
    }
    const QByteArray saved = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin.folder()) + ":" + saved);
    const auto restore = qScopeGuard([&] { qputenv("PATH", saved); });

    const std::string decrypted = f.Write("letter.txt", "plain");
    f.Click(IDC_MODE);
    f.state->resulting_path.Assign(decrypted);
    f.prompt.ExpectCaption(std::string(kOpenerFailedCaption));
    f.Click(IDC_RUN_DECRYPTED);
    QTRY_COMPARE_WITH_TIMEOUT(f.prompt.shown().size(), std::size_t{1}, 10000);
    QCOMPARE(f.prompt.shown()[0].text,
             decrypted + "\r\n\r\nxdg-open Failed: A Program It Needs Could Not Be Found (Exit Status 3).");

    // Email of the decrypted file: asked first, then the mail program fails.
    f.prompt.ExpectCaption(std::string(kSendUnprotectedCaption), BoxResult::kYes);
    f.prompt.ExpectCaption(std::string(kMailProgramFailedCaption));
    test::WhenModalAppears([](QWidget* w) {
      auto* actions = qobject_cast<CActionDlg*>(w);
      if (!actions) return;
      actions->OnEmail();
      QTest::keyClick(w, Qt::Key_Escape);
    });
    f.Click(IDC_ACTION_EMAIL);
    QTRY_COMPARE_WITH_TIMEOUT(f.prompt.shown().size(), std::size_t{3}, 10000);
    QCOMPARE(f.prompt.shown()[2].text, std::string("xdg-email Failed: A Program It Needs Could Not Be Found (Exit Status 3)."));
    QVERIFY(f.prompt.broken().empty());
  }

  // The empty field invites a drop; a drag over the window lights it up.
  void theWindowShowsItTakesDrops() {
    Fixture f;
    QCOMPARE(f.Original()->placeholderText(), QStringLiteral("Drop A File Here Or Browse For File"));
    const QColor idle = f.Original()->palette().color(QPalette::Base);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.dlg.get(), &enter);
    QVERIFY(f.Original()->palette().color(QPalette::Base) != idle);
    QDragLeaveEvent leave;
    QApplication::sendEvent(f.dlg.get(), &leave);
    QCOMPARE(f.Original()->palette().color(QPalette::Base), idle);
  }
};

QTEST_MAIN(MainWindowJobTest)
#include "MainWindowJobTest.moc"
