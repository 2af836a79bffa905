#include <QApplication>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QFontDatabase>
#include <QtTest>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>

#include "UiTestSupport.h"
#include "app/ProgramState.h"
#include "app/StartUp.h"
#include "ui/MinihelpDlg.h"

using namespace vexo;
using vexo::test::ScriptedPrompt;
using vexo::test::TempDir;

class HelpTest : public QObject {
  Q_OBJECT

  static QPlainTextEdit* Box(CMinihelpDlg& dlg) { return dlg.ControlAs<QPlainTextEdit>(IDC_BROWSER_TEXT); }

  // Runs `action`, which may open the Text Browser modally, and gives back
  // what the browser showed (nothing when no browser opened). The watch ends
  // with the action, so it cannot catch a later test's dialog.
  // `wait_ms` is how long to wait after the action for a browser that opens
  // later (after an opener failed). A rendered page is given as its text.
  static std::optional<QString> ShownByModal(const std::function<void()>& action, int wait_ms = 0) {
    std::optional<QString> shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* dlg = qobject_cast<CMinihelpDlg*>(QApplication::activeModalWidget());
      if (!dlg) return;
      watch.stop();
      auto* page = dlg->ControlAs<QTextBrowser>(IDC_BROWSER_PAGE);
      shown = page->isVisible() ? page->toPlainText() : Box(*dlg)->toPlainText();
      QTest::mouseClick(dlg->ControlAs<QPushButton>(IDC_BROWSER_CLOSE), Qt::LeftButton);
    });
    watch.start(20);
    action();
    if (wait_ms > 0) (void)QTest::qWaitFor([&] { return shown.has_value(); }, wait_ms);
    return shown;
  }

  // A stand-in for the desktop's opener, first on PATH, that ends with
  // `status`; none at all when status is negative.
  class Opener {
   public:
    explicit Opener(int status) {
      saved_ = qgetenv("PATH");
      if (status >= 0) {
        const std::string script = dir_.Write("xdg-open", "#!/bin/sh\nexit " + std::to_string(status) + "\n");
        chmod(script.c_str(), 0755);
      }
      // Without an opener only the system's own folders stay, which hold none
      // on a test machine only by chance: so the folder alone.
      const QByteArray path = status >= 0 ? QByteArray::fromStdString(dir_.folder()) + ":" + saved_
                                          : QByteArray::fromStdString(dir_.folder());
      qputenv("PATH", path);
    }
    ~Opener() { qputenv("PATH", saved_); }

   private:
    TempDir dir_;
    QByteArray saved_;
  };

 private slots:
  void showsBrowserTextReadOnlyInAFixedFont() {
    auto state = std::make_unique<ProgramState>();
    const std::string wide(300, '=');
    state->browser_text.Assign("Key        what it does\r\n  Enter    OK\r\n" + wide + "\r\n");
    CMinihelpDlg dlg(*state);
    dlg.ShowModeless();

    QCOMPARE(dlg.windowTitle(), QStringLiteral("[ 3 ]  Text Browser"));
    QPlainTextEdit* box = Box(dlg);
    QVERIFY(box);
    QCOMPARE(box->toPlainText(),
             QStringLiteral("Key        what it does\n  Enter    OK\n") + QString(300, QLatin1Char('=')) + "\n");
    QVERIFY(box->isReadOnly());
    QCOMPARE(box->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The font asked for is the system's fixed font, whichever font the
    // desktop installs for it (some, like Noto Sans Mono, Qt does not
    // report as fixed-pitch).
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QVERIFY2(box->font().family() == fixed.family() || box->font().styleHint() == QFont::Monospace,
             qPrintable(box->font().family() + " / " + fixed.family()));
    QCOMPARE(box->accessibleName(), QStringLiteral("Text Browser"));
    QCOMPARE(box->objectName(), QStringLiteral("ctl_1031"));

    auto* close = dlg.ControlAs<QPushButton>(IDC_BROWSER_CLOSE);
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("&Close"));
    QVERIFY(close->isDefault());

    // Typing changes nothing.
    box->setFocus();
    QTest::keyClicks(box, "typed");
    QTest::keyClick(box, Qt::Key_Delete);
    QVERIFY(box->toPlainText().startsWith(QStringLiteral("Key        what")));
    dlg.close();
  }

  void everyOpeningShowsTheCurrentBrowserText() {
    auto state = std::make_unique<ProgramState>();
    CMinihelpDlg dlg(*state);
    state->browser_text.Assign("the Info report");
    QCOMPARE(ShownByModal([&] { dlg.DoModal(); }), std::optional<QString>(QStringLiteral("the Info report")));
    state->browser_text.Assign("a help file");
    QCOMPARE(ShownByModal([&] { dlg.DoModal(); }), std::optional<QString>(QStringLiteral("a help file")));
    state->browser_text.Clear();
    QCOMPARE(ShownByModal([&] { dlg.DoModal(); }), std::optional<QString>(QString()));
  }

  void miniHelpShowsTheFileInTheOwnersBrowser() {
    TempDir dir;
    dir.Write("MiniHelp01.txt", "Browse For File\r\n    picks the ORIGINAL file\r\n");
    auto state = std::make_unique<ProgramState>();
    state->help_folder.Assign(dir.folder());
    state->use_notepad = 0;
    ScriptedPrompt prompt;
    CMinihelpDlg browser(*state);
    QCOMPARE(ShownByModal([&] { RunMiniHelp(*state, prompt, browser, "MiniHelp01.txt"); }),
             std::optional<QString>(QStringLiteral("Browse For File\n    picks the ORIGINAL file\n")));
    QVERIFY(prompt.shown().empty());
  }

  void aMissingHelpFileShowsTheBoxAndNoBrowser() {
    TempDir dir;
    auto state = std::make_unique<ProgramState>();
    state->help_folder.Assign(dir.folder());
    state->use_notepad = 0;
    state->browser_text.Assign("unchanged");
    ScriptedPrompt prompt;
    prompt.Expect(BoxResult::kOk);
    CMinihelpDlg browser(*state);
    QVERIFY(!ShownByModal([&] { RunMiniHelp(*state, prompt, browser, "MiniHelp02.txt"); }).has_value());
    QCOMPARE(prompt.shown().size(), std::size_t{1});
    QCOMPARE(prompt.shown()[0].text, std::string("Can't Open MiniHelp File, Probably Not Exist."));
    QCOMPARE(prompt.shown()[0].caption, dir.folder() + "MiniHelp02.txt");
    QCOMPARE(state->browser_text.str(), std::string("unchanged"));
  }

  // With VEXOSAFE naming a folder without help files, the shipped copy is
  // shown; when the desktop's opener fails or is missing, the Text Browser
  // shows the file instead; when it succeeds, nothing more happens.
  void helpAlwaysAnswers() {
    TempDir base;
    auto state = std::make_unique<ProgramState>();
    StartUpCore(*state, ProcessInputs{base.folder(), base.folder(), {"vexosafe"}});
    ScriptedPrompt prompt;
    CMinihelpDlg browser(*state);
    state->use_notepad = 0;
    const auto shown = ShownByModal([&] { RunMiniHelp(*state, prompt, browser, "MiniHelp01.txt"); });
    QVERIFY(shown.has_value());
    QVERIFY(shown->startsWith(QStringLiteral("VexoSafe - the main window")));

    state->use_notepad = 1;
    for (const int status : {3, 4, -1}) {
      Opener opener(status);
      const auto fallback =
          ShownByModal([&] { RunMiniHelp(*state, prompt, browser, "MiniHelp02.txt"); }, 5000);
      QVERIFY2(fallback.has_value(), qPrintable(QString::number(status)));
      QVERIFY(!fallback->isEmpty());
    }
    {
      Opener opener(0);
      QVERIFY(!ShownByModal([&] { RunMiniHelp(*state, prompt, browser, "MiniHelp02.txt"); }, 1500).has_value());
    }

    // Master Help's page, rendered.
    {
      Opener opener(3);
      const auto page = ShownByModal([&] { RunMasterHelp(*state, prompt, browser); }, 5000);
      QVERIFY(page.has_value());
      QVERIFY(page->startsWith(QStringLiteral("VexoSafe Help")));
      QVERIFY(!page->contains(QStringLiteral("<h1>")));
    }
    // After a page, the next opening shows text again.
    state->use_notepad = 0;
    const auto again = ShownByModal([&] { RunMiniHelp(*state, prompt, browser, "MiniHelp01.txt"); });
    QVERIFY(again.has_value() && again->startsWith(QStringLiteral("VexoSafe - the main window")));
    QVERIFY(prompt.shown().empty());
  }

  void infoShowsTheReportInTheBrowser() {
    auto state = std::make_unique<ProgramState>();
    state->nickname.Assign("home.key");
    CMinihelpDlg browser(*state);
    const auto shown = ShownByModal([&] { RunInfoReport(*state, browser); });
    QVERIFY(shown.has_value());
    QVERIFY(shown->startsWith(QStringLiteral("Vexo Version = 1.1.0.1\nCipher Engine = ")));
    QVERIFY(shown->contains(QStringLiteral("\nEnvironment Var VEXOSAFE=\n")));
    QVERIFY(shown->contains(QStringLiteral("\nNickName=home.key\n")));
    QVERIFY(shown->endsWith(QStringLiteral("Header Of Designated Encrypted File Follows:\n")));
  }
};

QTEST_MAIN(HelpTest)
#include "HelpTest.moc"
