// A walk through every dialog as a keyboard and screen-reader user meets
// it: every button and check box has a mnemonic of its own, every control a
// name, and nothing overlaps or is cut off, at the default text size and at
// one and a half times it.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

#include "UiTestSupport.h"
#include "app/ProgramState.h"
#include "ui/ActionDlg.h"
#include "ui/Key.h"
#include "ui/MinihelpDlg.h"
#include "ui/SetDlg.h"
#include "base/Translate.h"
#include "ui/Framework.h"
#include "ui/Tarnel.h"
#include "ui/TarnelDlg.h"

using namespace vexo;
using vexo::test::ScriptedChooser;
using vexo::test::ScriptedPrompt;
using vexo::test::TempDir;

namespace {

// The widgets a user meets: controls, not the parts they are built of.
bool IsControl(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
         qobject_cast<const QProgressBar*>(w) || qobject_cast<const QGroupBox*>(w);
}

QString Describe(const QWidget* w) {
  return QStringLiteral("%1 %2 \"%3\"")
      .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
           qobject_cast<const QAbstractButton*>(w)   ? static_cast<const QAbstractButton*>(w)->text()
           : qobject_cast<const QLabel*>(w)          ? static_cast<const QLabel*>(w)->text()
           : qobject_cast<const QGroupBox*>(w)       ? static_cast<const QGroupBox*>(w)->title()
                                                     : QString());
}

// Every problem found on the dialog as it is shown now, one line each.
QStringList Walk(QWidget* dialog) {
  QStringList problems;
  const QString where = dialog->windowTitle() + QStringLiteral(": ");
  QList<QWidget*> controls;
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (w->window() != dialog || !w->isVisibleTo(dialog) || !IsControl(w)) continue;
    // Parts of a composite control (a list's viewport, say) are not controls.
    bool inner = false;
    for (QWidget* p = w->parentWidget(); p && p != dialog; p = p->parentWidget())
      if (IsControl(p) && !qobject_cast<QGroupBox*>(p)) inner = true;
    if (!inner) controls.push_back(w);
  }
  if (controls.size() < 2) problems << where + "hardly any controls found: the walk itself is broken";

  QMap<QString, QString> mnemonics;
  for (QWidget* w : controls) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) problems << where + "no name: " + Describe(w);

    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      text = b->text();
      if (QKeySequence::mnemonic(text).isEmpty()) problems << where + "no mnemonic: " + Describe(w);
    } else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) {
      text = l->text();
    }
    const QString key = QKeySequence::mnemonic(text).toString().toLower();
    if (!key.isEmpty()) {
      if (mnemonics.contains(key))
        problems << where + "mnemonic " + key + " twice: " + mnemonics[key] + " and " + Describe(w);
      mnemonics[key] = Describe(w);
    }

    // Nothing cut off.
    if (qobject_cast<QAbstractButton*>(w) && (w->width() < w->sizeHint().width() || w->height() < w->sizeHint().height()))
      problems << where + "cut off: " + Describe(w);
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
      const bool fits = l->wordWrap() ? l->height() >= l->heightForWidth(l->width()) : l->width() >= l->sizeHint().width();
      if (!fits) problems << where + "cut off: " + Describe(w);
    }
    if (auto* g = qobject_cast<QGroupBox*>(w); g && g->width() < g->fontMetrics().horizontalAdvance(g->title()) + 16)
      problems << where + "title cut off: " + Describe(w);
  }

  // No two controls on one another.
  for (int i = 0; i < controls.size(); ++i)
    for (int j = i + 1; j < controls.size(); ++j)
      if (controls[i]->parentWidget() == controls[j]->parentWidget() &&
          controls[i]->geometry().intersects(controls[j]->geometry()))
        problems << where + "overlap: " + Describe(controls[i]) + " and " + Describe(controls[j]);

  // The whole title fits beside the title bar's buttons.
  QFont title_font = dialog->font();
  title_font.setBold(true);
  title_font.setPointSizeF(title_font.pointSizeF() * 1.2);
  if (dialog->width() < QFontMetrics(title_font).horizontalAdvance(dialog->windowTitle()) + 100)
    problems << where + "window title cut off";
  return problems;
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

  // Opens every dialog in turn and walks it.
  static QStringList WalkEveryDialog() {
    TempDir dir;
    auto state = std::make_unique<ProgramState>();
    ScriptedPrompt prompt;
    ScriptedChooser chooser;
    QStringList problems;
    CTarnelDlg main(*state, prompt, chooser, ProcessInputs{dir.folder(), dir.folder(), {"vexosafe"}});
    auto walk = [&](CDialog& dlg) {
      dlg.ShowModeless();
      QApplication::processEvents();
      problems << Walk(&dlg);
      // Nothing is cut off at the smallest size either.
      const QSize opened = dlg.size();
      dlg.resize(1, 1);
      QApplication::processEvents();
      for (const QString& p : Walk(&dlg)) problems << QStringLiteral("at its smallest: ") + p;
      dlg.resize(opened);
      dlg.hide();
    };
    walk(main);
    // The mode button names the mode in force (in English: the suite also
    // runs in other languages).
    if (Tr("Encrypt") == "Encrypt" &&
        main.Control(IDC_MODE)->accessibleName() != QStringLiteral("Mode: Encrypt. Switch To Decrypt"))
      problems << "mode button: " + main.Control(IDC_MODE)->accessibleName();
    walk(main.keyDialog());
    CSetDlg settings(*state, prompt);
    walk(settings);
    CActionDlg actions(*state, prompt);
    walk(actions);
    CMinihelpDlg browser(*state);
    walk(browser);
    CAboutDlg about;
    walk(about);
    if (!prompt.broken().empty()) problems << "unexpected message box";
    return problems;
  }

 private slots:
  void everyDialogAtTheDefaultTextSize() {
    const QStringList problems = WalkEveryDialog();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }

  void everyDialogAtOneAndAHalfTimesTheTextSize() {
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(normal.pointSizeF() * 1.5);
    QApplication::setFont(large);
    const QStringList problems = WalkEveryDialog();
    QApplication::setFont(normal);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }

  void theStatusLineCarriesItsTextToScreenReaders() {
    TempDir dir;
    auto state = std::make_unique<ProgramState>();
    ScriptedPrompt prompt;
    ScriptedChooser chooser;
    CTarnelDlg main(*state, prompt, chooser, ProcessInputs{dir.folder(), dir.folder(), {"vexosafe"}});
    main.ShowModeless();
    main.ShowStatus("Encryption Completed.  Bytes Processed = 12");
    QWidget* status = main.Control(IDC_STATUS);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(status);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Name), ToQ(Tr("Status")));
    QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Encryption Completed.  Bytes Processed = 12"));
    QVERIFY(a->textInterface());
    QCOMPARE(a->textInterface()->text(0, a->textInterface()->characterCount()),
             QStringLiteral("Encryption Completed.  Bytes Processed = 12"));
    QVERIFY(status->focusPolicy() & Qt::TabFocus);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The suite runs in English and again in other languages (the environment
  // chooses).
  StartWindowTranslations();
  AccessibilityTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "AccessibilityTest.moc"
