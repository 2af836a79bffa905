// The window in the user's language (the environment chooses German, French
// or Spanish): the main window, the Key dialog and a message box show the
// catalogue's texts and Qt's own buttons, and no two controls of the simple
// window share an Alt letter.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QToolButton>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "UiTestSupport.h"
#include "app/KeyRing.h"
#include "app/ProgramState.h"
#include "ui/Framework.h"
#include "ui/Key.h"
#include "ui/SimpleWindow.h"
#include "ui/Tarnel.h"
#include "ui/TarnelDlg.h"

using namespace vexo;
using vexo::test::ScriptedChooser;
using vexo::test::ScriptedPrompt;
using vexo::test::TempDir;

namespace {

struct Expected {
  const char* language;
  const char* encrypt_now;  // the main window's job button
  const char* settings;     // its Settings button
  const char* key_bits;     // a label of the Key dialog
  const char* delete_key;   // the caption of the question before a saved key is deleted
  const char* yes;          // Qt's own buttons
  const char* no;
};

const Expected kExpected[] = {
    {"de", "&Jetzt verschlüsseln", "&Einstellungen", "Schlüssel-Bits",
     "Möchten Sie diesen Schlüssel/Kurznamen LÖSCHEN??", "&Ja", "&Nein"},
    {"fr", "&Chiffrer maintenant", "&Paramètres", "Bits de la clé",
     "Voulez-vous SUPPRIMER cette clé/ce surnom\u00a0??", "&Oui", "&Non"},
    {"es", "Cifrar a&hora", "Con&figuración", "Bits de la clave", "¿Desea ELIMINAR esta clave/apodo?", "&Sí", "&No"},
};

const Expected& ForThisRun() {
  const char* asked = std::getenv("LANGUAGE");
  for (const Expected& e : kExpected)
    if (asked != nullptr && std::string(asked) == e.language) return e;
  qFatal("LANGUAGE names none of the languages this suite knows");
}

}  // namespace

class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  void theMainWindowAndTheKeyDialogSpeakTheLanguage() {
    const Expected& e = ForThisRun();
    TempDir dir;
    auto state = std::make_unique<ProgramState>();
    ScriptedPrompt prompt;
    ScriptedChooser chooser;
    CTarnelDlg main(*state, prompt, chooser, ProcessInputs{dir.folder(), dir.folder(), {"vexosafe"}});
    main.ShowModeless();
    QCOMPARE(QString::fromStdString(main.GetDlgItemText(IDC_NOW)), QString::fromUtf8(e.encrypt_now));
    QCOMPARE(main.ControlAs<QAbstractButton>(IDC_SETTINGS)->text(), QString::fromUtf8(e.settings));
    CKeyDlg& key = main.keyDialog();
    key.ShowModeless();
    QStringList labels;
    for (QLabel* l : key.findChildren<QLabel*>()) labels << l->text();
    QVERIFY2(labels.contains(QString::fromUtf8(e.key_bits)), qPrintable(labels.join(QLatin1Char('|'))));
    key.hide();
    QVERIFY(prompt.broken().empty());
  }

  // A question the program asks through the real message box: its words
  // from the catalogue, its buttons from Qt's own translations.
  void aMessageBoxHasTheTextAndQtsButtonsInTheLanguage() {
    const Expected& e = ForThisRun();
    TempDir dir;
    const std::string key_file = dir.Write("home.key", "not read");
    QString caption, yes, no;
    vexo::test::WhenModalAppears([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      QVERIFY(box != nullptr);
      caption = box->windowTitle();
      yes = box->button(QMessageBox::Yes)->text();
      no = box->button(QMessageBox::No)->text();
      box->button(QMessageBox::No)->click();
    });
    QtUserPrompt prompt;
    QCOMPARE(DeleteKeyAsking(dir.folder(), "home", prompt), KeyDeleteAnswer::kKept);
    QCOMPARE(caption, QString::fromUtf8(e.delete_key));
    QCOMPARE(yes, QString::fromUtf8(e.yes));
    QCOMPARE(no, QString::fromUtf8(e.no));
    QVERIFY(std::filesystem::exists(key_file));
  }

  // The primary button takes its letter from its first character, so the
  // letters of every other control must stay clear of it.
  void theSimpleWindowsLettersAreItsOwn() {
    TempDir dir;
    auto state = std::make_unique<ProgramState>();
    ScriptedPrompt prompt;
    ScriptedChooser chooser;
    for (const bool several : {false, true}) {
      SimpleWindow w(*state, prompt, chooser, ProcessInputs{dir.folder(), dir.folder(), {"vexosafe"}});
      w.ShowModeless();
      if (several)
        w.SetFiles({dir.Write("a.txt", "a"), dir.Write("b.txt", "b")});
      else
        w.SetFiles({dir.Write("report.pdf", "report")});
      w.keyField()->setText(QStringLiteral("Sesame42"));
      std::set<QString> letters;
      QStringList clashes;
      auto letter = [&](const QString& text) {
        const QString key = QKeySequence::mnemonic(text).toString().toLower();
        if (!key.isEmpty() && !letters.insert(key).second) clashes << text;
      };
      for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
        if (!qobject_cast<QToolButton*>(b)) letter(b->text());
      for (QLabel* l : w.findChildren<QLabel*>())
        if (l->buddy() != nullptr) letter(l->text());
      QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QLatin1Char('|'))));
      QVERIFY(!QKeySequence::mnemonic(w.primaryButton()->text()).isEmpty());
      w.hide();
    }
    QVERIFY(prompt.broken().empty());
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  StartWindowTranslations();
  LanguageTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "LanguageTest.moc"
