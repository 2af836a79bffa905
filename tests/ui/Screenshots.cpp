// Renders the main window (idle, and while a file is being encrypted), the
// Key, Settings and Actions dialogs and the simple window in each of its
// states under the offscreen platform and saves them as PNG files, for the
// README:
//   QT_QPA_PLATFORM=offscreen vexo_screenshots docs/
// With --scale-200 it renders only the main window after a job and the
// simple window ready to encrypt, drawn at twice the size as on a
// high-density screen (main-window-200.png, simple-window-200.png).
#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QTimer>
#include <QUrl>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "UiTestSupport.h"
#include "app/ProgramState.h"
#include "ui/ActionDlg.h"
#include "ui/Framework.h"
#include "ui/Key.h"
#include "ui/SetDlg.h"
#include "ui/SimpleWindow.h"
#include "ui/Tarnel.h"
#include "ui/TarnelDlg.h"

using namespace vexo;

namespace {

// Saves each message box as it opens, then answers it: the question for all
// with Yes To All, anything else with its default.
class BoxCamera : public QObject {
 public:
  BoxCamera(QString out, QStringList names) : out_(std::move(out)), names_(std::move(names)) {
    timer_.callOnTimeout([this] { Look(); });
    timer_.start(50);
  }
  bool ok() const { return names_.isEmpty(); }

 private:
  void Look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || names_.isEmpty()) return;
    box->grab().save(out_ + names_.takeFirst());
    box->done(box->standardButtons().testFlag(QMessageBox::YesToAll) ? QMessageBox::YesToAll : QMessageBox::Ok);
  }
  QString out_;
  QStringList names_;
  QTimer timer_;
};

// A dark desktop theme's colours.
QPalette DarkPalette() {
  // From the button and window colours, so that the shades drawn around
  // controls (light, mid, dark) are the theme's too.
  QPalette dark(QColor(0x3a, 0x3a, 0x3a), QColor(0x2b, 0x2b, 0x2b));
  dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  dark.setColor(QPalette::WindowText, QColor(0xdd, 0xdd, 0xdd));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
  dark.setColor(QPalette::ButtonText, QColor(0xdd, 0xdd, 0xdd));
  dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  return dark;
}

void WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The simple window in each of its states, light and dark; with `scale_200`
// only the window ready to encrypt, at twice the size.
bool SimpleShots(const QString& out, bool scale_200) {
  test::TempDir dir;
  auto state = std::make_unique<ProgramState>();
  test::ScriptedPrompt prompt;
  test::ScriptedChooser chooser;
  JobIo slow = test::SlowJobIo();
  const std::string report = dir.folder() + "report.pdf";
  std::ofstream(report, std::ios::binary) << std::string(48231, 'r');
  bool ok = true;
  auto shot = [&ok, &out](QWidget& w, const char* name) {
    QApplication::processEvents();
    ok = w.grab().save(out + QString::fromLatin1(name)) && ok;
  };
  auto ready = [&](SimpleWindow& w) {
    w.SetFiles({report});
    w.keyField()->clear();
    w.keyAgainField()->clear();
    QTest::keyClicks(w.keyField(), QStringLiteral("Correct4Horse"));
    QTest::keyClicks(w.keyAgainField(), QStringLiteral("Correct4Horse"));
    QTest::keyClicks(w.saveAsField(), QStringLiteral("home"));
  };
  // Waiting, ready, a refused character, done, and the output then
  // existing: `theme` ("" or "-dark") ends each file's name.
  auto states = [&](SimpleWindow& w, const std::string& theme) {
    auto named = [&theme](const char* state) { return "simple-" + std::string(state) + theme + ".png"; };
    shot(w, named("window").c_str());
    ready(w);
    shot(w, named("ready").c_str());
    w.keyAgainField()->clear();
    QTest::keyClicks(w.keyField(), QStringLiteral("!"));
    shot(w, named("refused-key").c_str());
    QTest::keyClick(w.keyField(), Qt::Key_Backspace);
    QTest::keyClicks(w.keyAgainField(), QStringLiteral("Correct4Horse"));
    w.saveAsField()->clear();
    w.StartJob();
    WaitFor([&w] { return !w.Running() && !w.resultLine()->text().isEmpty(); }, 60000);
    shot(w, named("done").c_str());
    w.StartJob();  // the output exists now
    WaitFor([&w] { return !w.Running() && w.replaceButton()->isVisible(); }, 60000);
    shot(w, named("exists").c_str());
  };
  {
    SimpleWindow w(*state, prompt, chooser, ProcessInputs{dir.folder(), dir.folder(), {"vexosafe"}}, nullptr,
                   nullptr, &slow);
    w.ShowModeless();
    if (scale_200) {
      ready(w);
      shot(w, "simple-window-200.png");
      return ok;
    }
    states(w, "");

    // A large file on its way, and a folder with a file the run refuses.
    const std::string big = dir.folder() + "holiday-photos.tar";
    std::ofstream(big, std::ios::binary).close();
    ok = truncate(big.c_str(), 24 << 20) == 0 && ok;
    w.SetFiles({big});
    w.StartJob();
    WaitFor([&w] { return w.progressBar()->value() >= 4; }, 120000);
    shot(w, "simple-running.png");
    w.StopJob();
    WaitFor([&w] { return !w.Running(); }, 20000);
    const std::string album = dir.folder() + "Holiday Album/";
    std::filesystem::create_directories(album);
    for (const char* name : {"beach.jpg", "dinner.jpg", "harbour.jpg", "map.pdf"})
      std::ofstream(album + name, std::ios::binary) << std::string(30000, 'p');
    std::ofstream(album + "map.pdf.vxo") << "older";
    w.SetFiles({album.substr(0, album.size() - 1)});
    w.StartJob();
    WaitFor([&w] { return !w.Running() && !w.resultLine()->text().isEmpty(); }, 60000);
    shot(w, "simple-batch.png");
    w.hide();
  }
  // The same window in a dark theme.
  const QPalette light = QApplication::palette();
  QApplication::setPalette(DarkPalette());
  std::filesystem::remove(report + ".vxo");
  {
    SimpleWindow w(*state, prompt, chooser, ProcessInputs{dir.folder(), dir.folder(), {"vexosafe"}});
    w.ShowModeless();
    states(w, "-dark");
    w.hide();
  }
  QApplication::setPalette(light);
  return ok && prompt.broken().empty();
}

// A folder dropped on the window with real boxes: the question for all
// existing outputs, then the summary; and the drop highlight in a dark
// palette.
bool BatchShots(const QString& out) {
  test::TempDir dir;
  const std::string album = dir.folder() + "Holiday Album/";
  std::filesystem::create_directories(album);
  for (const char* name : {"beach.jpg", "dinner.jpg", "harbour.jpg", "map.pdf"})
    std::ofstream(album + name, std::ios::binary) << std::string(30000, 'p');
  for (const char* name : {"beach.jpg.vxo", "dinner.jpg.vxo"}) std::ofstream(album + name) << "older";
  std::filesystem::create_symlink("beach.jpg", album + "latest.jpg");
  auto state = std::make_unique<ProgramState>();
  QtUserPrompt boxes;
  test::ScriptedChooser chooser;
  CTarnelDlg window(*state, boxes, chooser, ProcessInputs{dir.folder(), dir.folder(), {"vexosafe"}});
  window.ShowModeless();
  state->key_text.Assign("Correct4Horse");
  BoxCamera camera(out, {QStringLiteral("batch-question.png"), QStringLiteral("batch-summary.png")});
  window.OnDropPaths({album.substr(0, album.size() - 1)});
  QElapsedTimer waited;
  waited.start();
  while (!camera.ok() && waited.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  bool ok = camera.ok();

  QApplication::setPalette(DarkPalette());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(album + "map.pdf"))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  QApplication::processEvents();
  ok = window.grab().save(out + QStringLiteral("main-window-dark-drop.png")) && ok;
  QDragLeaveEvent leave;
  QApplication::sendEvent(&window, &leave);
  window.hide();
  return ok;
}

// The main window in a language, at twice the scale or light and dark, and
// the Settings dialog.
bool LanguageShots(const QString& out, const QString& language, bool scale_200, CTarnelDlg& main_window,
                   ProgramState& state) {
  const QString main_name = QStringLiteral("main-window-") + language;
  if (scale_200) return main_window.grab().save(out + main_name + QStringLiteral("-200.png"));
  bool ok = main_window.grab().save(out + main_name + QStringLiteral(".png"));
  const QPalette light = QApplication::palette();
  QApplication::setPalette(DarkPalette());
  QApplication::processEvents();
  ok = main_window.grab().save(out + main_name + QStringLiteral("-dark.png")) && ok;
  QApplication::setPalette(light);
  main_window.hide();
  test::ScriptedPrompt prompt;
  CSetDlg settings(state, prompt);
  settings.ShowModeless();
  QApplication::processEvents();
  return settings.grab().save(out + QStringLiteral("settings-dialog-") + language + QStringLiteral(".png")) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Options after the folder: --scale-200 (everything twice as large) and
  // --language (the main window in the language LANGUAGE names, light and
  // dark, and the Settings dialog: main-window-LANGUAGE[-dark|-200].png,
  // settings-dialog-LANGUAGE.png).
  bool scale_200 = false;
  bool in_language = false;
  for (int i = 2; i < argc; ++i) {
    scale_200 = scale_200 || std::string(argv[i]) == "--scale-200";
    in_language = in_language || std::string(argv[i]) == "--language";
  }
  const char* language = in_language ? std::getenv("LANGUAGE") : nullptr;
  if (scale_200) setenv("QT_SCALE_FACTOR", "2", 1);
  QApplication app(argc, argv);
  if (argc < 2 || (in_language && (language == nullptr || *language == '\0'))) {
    std::fprintf(stderr, "usage: vexo_screenshots OUTPUT_FOLDER [--scale-200] [--language]\n");
    return 2;
  }
  if (language != nullptr) StartWindowTranslations();
  const QString out = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/");
  test::TempDir dir;
  auto state = std::make_unique<ProgramState>();
  test::ScriptedPrompt prompt;
  test::ScriptedChooser chooser;
  // The reference job, 32 bytes at a time: slow enough to be caught at work.
  JobIo slow = test::SlowJobIo();
  CTarnelDlg main_window(*state, prompt, chooser, ProcessInputs{dir.folder(), dir.folder(), {"vexosafe"}}, nullptr,
                         nullptr, &slow);
  main_window.ShowModeless();

  // A file chosen and encrypted, as a user would see it afterwards.
  state->key_text.Assign("Correct4Horse");
  const std::string report = dir.folder() + "report.pdf";
  std::ofstream(report, std::ios::binary) << std::string(48231, 'r');
  main_window.OnDropPaths({report});
  main_window.OnEncryptDecryptNow();
  QElapsedTimer waited;
  waited.start();
  while (main_window.ControlAs<QLabel>(IDC_RESULT)->text().isEmpty() && waited.elapsed() < 60000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  // The fields as a user's own folder would show them.
  const std::string original = "/home/user/Documents/report.pdf";
  main_window.ControlAs<QLineEdit>(IDC_ORIGINAL)->setText(QString::fromStdString(original));
  main_window.ControlAs<QLineEdit>(IDC_RESULTING)->setText(QString::fromStdString(original + ".vxo"));
  main_window.UpdateData(true);
  QApplication::processEvents();
  bool ok = !main_window.ControlAs<QLabel>(IDC_RESULT)->text().isEmpty();
  if (language != nullptr)
    return LanguageShots(out, QString::fromLatin1(language), scale_200, main_window, *state) && ok ? 0 : 1;
  if (scale_200) {
    ok = main_window.grab().save(out + QStringLiteral("main-window-200.png")) && ok;
    main_window.hide();
    ok = SimpleShots(out, true) && ok;
    return ok ? 0 : 1;
  }
  ok = main_window.grab().save(out + QStringLiteral("main-window.png")) && ok;

  // A large file being encrypted: the progress bar, speed and time left.
  const std::string big = dir.folder() + "holiday-photos.tar";
  std::ofstream(big, std::ios::binary).close();
  ok = truncate(big.c_str(), 24 << 20) == 0 && ok;
  state->key_text.Assign("Correct4Horse");
  main_window.OnDropPaths({big});
  main_window.OnEncryptDecryptNow();
  auto* bar = main_window.ControlAs<QProgressBar>(IDC_PROGRESS);
  auto* rate = main_window.ControlAs<QLabel>(IDC_PROGRESS_TEXT);
  waited.restart();
  while ((bar->value() < 4 || rate->text().isEmpty()) && waited.elapsed() < 120000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  ok = bar->value() >= 4 && ok;
  ok = main_window.grab().save(out + QStringLiteral("main-window-job.png")) && ok;
  main_window.OnCancelJob();
  waited.restart();
  while (main_window.JobBusy() && waited.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 50);

  CSetDlg settings(*state, prompt);
  settings.ShowModeless();
  QApplication::processEvents();
  ok = settings.grab().save(out + QStringLiteral("settings-dialog.png")) && ok;
  settings.hide();
  CActionDlg actions(*state, prompt);
  actions.ShowModeless();
  QApplication::processEvents();
  ok = actions.grab().save(out + QStringLiteral("actions-dialog.png")) && ok;
  actions.hide();

  CKeyDlg& key = main_window.keyDialog();
  key.ShowModeless();
  key.ControlAs<QLineEdit>(CKeyDlg::IDC_KEY_FIELD)->setText(QStringLiteral("Correct4Horse"));
  key.ControlAs<QLineEdit>(CKeyDlg::IDC_NICKNAME_FIELD)->setText(QStringLiteral("home"));
  QApplication::processEvents();
  ok = key.grab().save(out + QStringLiteral("key-dialog.png")) && ok;
  key.hide();
  main_window.hide();
  ok = SimpleShots(out, false) && ok;
  ok = BatchShots(out) && ok;
  return ok ? 0 : 1;
}
