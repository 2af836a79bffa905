// Every dialog fits on a 1280x1024 screen at twice the normal scale (a
// 640x512 screen in the dialogs' own units). The suite sets up that screen
// for itself: Qt's offscreen platform reads its screens from a file.
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QtTest>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "UiTestSupport.h"
#include "app/ProgramState.h"
#include "ui/ActionDlg.h"
#include "ui/Key.h"
#include "ui/MinihelpDlg.h"
#include "ui/SetDlg.h"
#include "ui/SimpleWindow.h"
#include "ui/Tarnel.h"
#include "ui/TarnelDlg.h"

using namespace vexo;
using vexo::test::ScriptedChooser;
using vexo::test::ScriptedPrompt;
using vexo::test::TempDir;

class FitTest : public QObject {
  Q_OBJECT

  // Where `dlg` goes past the screen, as it opens and at its smallest.
  static QStringList Overflow(CDialog& dlg) {
    return Overflow(dlg, [&dlg] { dlg.ShowModeless(); });
  }
  static QStringList Overflow(QDialog& dlg, const std::function<void()>& show) {
    QStringList problems;
    show();
    QApplication::processEvents();
    const QSize screen = dlg.screen()->availableGeometry().size();
    const QString title = dlg.windowTitle();
    if (dlg.width() > screen.width() || dlg.height() > screen.height())
      problems << QStringLiteral("%1 opens at %2x%3").arg(title).arg(dlg.width()).arg(dlg.height());
    const QSize least = dlg.minimumSizeHint().expandedTo(dlg.minimumSize());
    if (least.width() > screen.width() || least.height() > screen.height())
      problems << QStringLiteral("%1 is at least %2x%3").arg(title).arg(least.width()).arg(least.height());
    dlg.hide();
    return problems;
  }

 private slots:
  void theScreenIsTwiceTheScale() {
    QScreen* screen = QApplication::primaryScreen();
    QCOMPARE(screen->devicePixelRatio(), 2.0);
    QCOMPARE(screen->geometry().size(), QSize(640, 512));
  }

  // The desktop's text size: the platform's own, and the 10 and 11 points
  // that desktops commonly set.
  void everyDialogFitsOnTheScreen_data() {
    QTest::addColumn<double>("points");
    QTest::newRow("platform") << 0.0;
    QTest::newRow("10pt") << 10.0;
    QTest::newRow("11pt") << 11.0;
  }

  void everyDialogFitsOnTheScreen() {
    QFETCH(double, points);
    const QFont normal = QApplication::font();
    QFont font = normal;
    if (points > 0) font.setPointSizeF(points);
    QApplication::setFont(font);
    const auto restore = qScopeGuard([&] { QApplication::setFont(normal); });
    TempDir dir;
    auto state = std::make_unique<ProgramState>();
    ScriptedPrompt prompt;
    ScriptedChooser chooser;
    CTarnelDlg main(*state, prompt, chooser, ProcessInputs{dir.folder(), dir.folder(), {"vexosafe"}});
    QStringList problems = Overflow(main);
    // The decrypt mode's texts are the longer ones.
    main.ShowModeless();
    main.OnModeToggle();
    problems << Overflow(main);
    problems << Overflow(main.keyDialog());
    CSetDlg settings(*state, prompt);
    problems << Overflow(settings);
    CActionDlg actions(*state, prompt);
    problems << Overflow(actions);
    CMinihelpDlg browser(*state);
    problems << Overflow(browser);
    CAboutDlg about;
    problems << Overflow(about);
    // The simple window with every row it can show: encrypting a file, a
    // key typed, the result of a batch.
    SimpleWindow simple(*state, prompt, chooser, ProcessInputs{dir.folder(), dir.folder(), {"vexosafe"}});
    problems << Overflow(simple, [&] {
      simple.ShowModeless();
      simple.SetFiles({dir.Write("a-rather-long-file-name-for-a-report.pdf", "report")});
      simple.keyField()->setText(QStringLiteral("Sesame42"));
    });
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(prompt.broken().empty());
  }
};

int main(int argc, char** argv) {
  // One screen of 1280x1024 pixels at 96 dpi, everything drawn twice as large.
  TempDir dir;
  const std::string config = dir.Write(
      "screens.json",
      R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96,)"
      R"( "logicalBaseDpi": 96, "dpr": 1}]})");
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  setenv("QT_SCALE_FACTOR", "2", 1);
  QApplication app(argc, argv);
  // In English, and again in other languages (the environment chooses).
  StartWindowTranslations();
  FitTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "FitTest.moc"
