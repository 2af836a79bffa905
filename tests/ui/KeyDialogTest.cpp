/*
 * Tests the Key dialog by building it on a fresh ProgramState with a temporary keys folder, a
 * scripted prompt and a fixed clock, then typing, clicking and double-clicking its controls. Each
 * check looks at two things: the widget texts, and the shared ProgramState fields the dialog
 * writes (key_text, nickname, show_key, auto_key_load and the auto-load results). A box the dialog
 * raises takes the answer queued with Expect, so the answer must be queued before the click that
 * raises it. The dialog must be opened before it is driven. One test swaps the scripted prompt for
 * the real QtUserPrompt to check which button a real box answers with by default.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMessageBox>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "UiTestSupport.h"
#include "app/KeyHandlers.h"
#include "app/ProgramState.h"
#include "ui/Key.h"

using namespace vexo;
using vexo::test::ScriptedPrompt;
using vexo::test::TempDir;

namespace {

// Returns the same local time on every call, so nothing the dialog takes from its clock changes
// from run to run.
class FixedClock final : public Clock {
 public:
  LocalTime Now() const override { return LocalTime{2024, 3, 5, 7, 8, 9}; }
};

}  // namespace

// Every slot builds its own Fixture, so no key file, nickname or ProgramState change carries over
// from one test to the next.
class KeyDialogTest : public QObject {
  Q_OBJECT

  struct Fixture {
    // The member order matters: dlg is declared last and built last, because it needs state,
    // prompt and clock. It is also destroyed first, while those three still exist.
    TempDir dir;
    std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
    ScriptedPrompt prompt;
    FixedClock clock;
    std::unique_ptr<CKeyDlg> dlg;

    Fixture() {
      // Saved keys land here, as the folder plus the nickname plus ".key"; saveListLoadAndDelete
      // checks for keys/home.key.
      std::filesystem::create_directory(dir.folder() + "keys");
      state->keys_folder.Assign(dir.folder() + "keys/");
      (void)LoadMasterKeyConstant(*state, std::nullopt);  // no setting: the default master key
      // The master key text is built only after its constant has been loaded, and the dialog is
      // created after both are in the state.
      BuildMasterKeyText(*state);
      dlg = std::make_unique<CKeyDlg>(*state, prompt, clock);
    }
    // Shows the dialog without blocking and waits until it is exposed, so the mouse and key events
    // that follow reach real widgets. A failing QVERIFY here returns only from this helper, not
    // from the test.
    void Open() {
      dlg->ShowModeless();
      QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    }
    QString Text(int id) const { return QString::fromStdString(dlg->GetDlgItemText(id)); }
    QLineEdit* KeyEdit() const { return dlg->ControlAs<QLineEdit>(CKeyDlg::IDC_KEY_FIELD); }
    QListWidget* List() const { return dlg->ControlAs<QListWidget>(CKeyDlg::IDC_NICKNAME_LIST); }
    void Click(int id) const { QTest::mouseClick(dlg->ControlAs<QAbstractButton>(id), Qt::LeftButton); }
    // Clears the field first so the typed text replaces what is there. keyClicks sends real key
    // events, so the dialog reacts as if a user typed.
    void Type(int id, const QString& text) const {
      auto* edit = dlg->ControlAs<QLineEdit>(id);
      edit->clear();
      QTest::keyClicks(edit, text);
    }
    // A single click first makes the item current and selected, then the double click loads it.
    // The name must match an item exactly; if none matches, the QVERIFY fails and returns from
    // this helper only.
    void DoubleClick(const QString& item_text) const {
      const auto found = List()->findItems(item_text, Qt::MatchExactly);
      QVERIFY(!found.isEmpty());
      const QPoint at = List()->visualItemRect(found.first()).center();
      QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
    }
  };

 private slots:
  // Group boxes show their text as a title, so the check compares the title for them and the item
  // text for every other control. Ids 1 and 2 are the OK and Cancel buttons.
  void everyControlIsThere() {
    Fixture f;
    f.Open();
    QCOMPARE(f.dlg->windowTitle(), QStringLiteral("[ 2 ]  Key"));
    const std::pair<int, const char*> texts[] = {
        {CKeyDlg::IDC_KEY_GROUP, " Manually Enter Encryption Key,  Or Load Previous Key (Below) "},
        {CKeyDlg::IDC_KEY_INSTRUCTIONS,
         "Enter Key: Numbers And Letters, NO Punctuation\r\nUpper Case Letters Are DIFFERENT From Lower Case"},
        {CKeyDlg::IDC_SEE_KEY, "S&ee Key"},
        {CKeyDlg::IDC_KEY_MINI_HELP, "Mini &Help"},
        {1, "&OK"},
        {2, "&Cancel"},
        {CKeyDlg::IDC_CLEAR_KEY, "<-- Clear&Key"},
        {CKeyDlg::IDC_KEY_BITS_LABEL, "Key Bits"},
        {CKeyDlg::IDC_NICKNAME_LABEL, "No Key In Force"},  // the NickName label tells the key in force
        {CKeyDlg::IDC_LOAD_GROUP, " Load Previous Key, Double Click It's NickName Below "},
        {CKeyDlg::IDC_LIST_LABEL, "NickNames Previously Saved"},
        {CKeyDlg::IDC_DELETE_NICK, "&Delete\r\nSelected\r\nNick"},
        {CKeyDlg::IDC_SAVE_GROUP, "  Save Above Encryption Key  "},
        {CKeyDlg::IDC_SAVE_HINT, "Enter Nickname, No Spaces"},
        {CKeyDlg::IDC_SAVE_KEY, "&Save Key Now"},
    };
    for (const auto& [id, text] : texts) {
      QVERIFY2(f.dlg->Control(id), qPrintable(QString::number(id)));
      if (auto* group = qobject_cast<QGroupBox*>(f.dlg->Control(id)))
        QCOMPARE(group->title(), QString::fromUtf8(text));
      else
        QCOMPARE(f.Text(id), QString::fromUtf8(text));
    }
    for (int id : {CKeyDlg::IDC_KEY_FIELD, CKeyDlg::IDC_KEY_BITS, CKeyDlg::IDC_NICKNAME_LIST, CKeyDlg::IDC_NICKNAME_FIELD}) QVERIFY(f.dlg->Control(id));
    QCOMPARE(f.KeyEdit()->accessibleName(), QStringLiteral("Key"));
    QCOMPARE(f.dlg->Control(CKeyDlg::IDC_NICKNAME_FIELD)->accessibleName(), QStringLiteral("Nickname"));
    QCOMPARE(f.dlg->Control(CKeyDlg::IDC_NICKNAME_LIST)->accessibleName(), QStringLiteral("NickNames Previously Saved"));
    QCOMPARE(f.dlg->Control(CKeyDlg::IDC_KEY_BITS)->accessibleName(), QStringLiteral("Key Bits"));
    QCOMPARE(f.KeyEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(f.dlg->ControlAs<QLineEdit>(CKeyDlg::IDC_KEY_BITS)->isReadOnly());
    QVERIFY(f.dlg->ControlAs<QPushButton>(1)->isDefault());
    // Everything fits inside the dialog.
    for (int id : {CKeyDlg::IDC_KEY_FIELD, CKeyDlg::IDC_KEY_OK, CKeyDlg::IDC_KEY_CANCEL, CKeyDlg::IDC_CLEAR_KEY, CKeyDlg::IDC_KEY_BITS, CKeyDlg::IDC_NICKNAME_LIST, CKeyDlg::IDC_DELETE_NICK, CKeyDlg::IDC_NICKNAME_FIELD, CKeyDlg::IDC_SAVE_KEY}) {
      QWidget* w = f.dlg->Control(id);
      // Maps the control's top-left corner into the dialog's coordinates and adds its size, so the
      // check passes only when the whole control lies inside the dialog.
      const QRect r(w->mapTo(f.dlg.get(), QPoint(0, 0)), w->size());
      QVERIFY2(f.dlg->rect().contains(r), qPrintable(QString::number(id)));
    }
    QVERIFY(f.prompt.shown().empty());
  }

  // A status set before opening must be gone once the dialog is open.
  void openingEmptiesTheStatusLine() {
    Fixture f;
    f.state->SetStatus("Encryption Completed.");
    f.Open();
    QCOMPARE(QString::fromStdString(f.state->TakeReportCopy().status_text), QString());
  }

  // Key bits are eight per character: "abc" gives 3 x 8 = 24, and 65 characters give 65 x 8 = 520.
  void typedKeyShowsItsBitsAndOkPutsItInForce() {
    Fixture f;
    f.Open();
    f.Type(CKeyDlg::IDC_KEY_FIELD, QStringLiteral("abc"));
    QCOMPARE(f.Text(CKeyDlg::IDC_KEY_BITS), QStringLiteral("24"));
    f.KeyEdit()->setText(QString(65, QLatin1Char('k')));  // a change by the program counts too
    QCOMPARE(f.Text(CKeyDlg::IDC_KEY_BITS), QStringLiteral("520"));
    f.Type(CKeyDlg::IDC_KEY_FIELD, QStringLiteral("abc"));
    f.Click(1);
    QVERIFY(!f.dlg->isVisible());
    QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
    QCOMPARE(f.state->key_text.str(), std::string("abc"));
    QVERIFY(f.prompt.shown().empty());
  }

  // The blank in "ab c" is refused: one box is shown, the dialog stays open and the earlier key
  // stays in force. Cancel then removes the key and leaves the bits field empty, unlike Clear Key,
  // which shows "0".
  void invalidKeyKeepsTheDialogOpenAndCancelLeavesNoKey() {
    Fixture f;
    f.state->key_text.Assign("Earlier1");
    f.Open();
    f.Type(CKeyDlg::IDC_KEY_FIELD, QStringLiteral("ab c"));
    f.prompt.Expect(BoxResult::kOk);
    f.Click(1);
    QCOMPARE(f.prompt.shown().size(), size_t(1));
    QCOMPARE(QString::fromStdString(f.prompt.shown()[0].caption),
             QStringLiteral("You Entered An Invalid Character(s) For Your Key. Ensure No Blanks At End."));
    QVERIFY(f.dlg->isVisible());
    QCOMPARE(f.state->key_text.str(), std::string("Earlier1"));

    f.Click(2);
    QVERIFY(!f.dlg->isVisible());
    QVERIFY(f.state->key_text.empty());
    QCOMPARE(f.KeyEdit()->text(), QString());
    QCOMPARE(f.Text(CKeyDlg::IDC_KEY_BITS), QString());  // empty, not "0"
    QVERIFY(f.prompt.broken().empty());
  }

  // An empty field on OK is not an error: the dialog closes with no box, and the earlier key is
  // dropped.
  void okWithAnEmptyFieldClosesWithNoKey() {
    Fixture f;
    f.state->key_text.Assign("Earlier1");
    f.Open();
    f.KeyEdit()->clear();
    f.Click(1);
    QVERIFY(!f.dlg->isVisible());
    QVERIFY(f.state->key_text.empty());
    QVERIFY(f.prompt.shown().empty());
  }

  // The dialog's members are set directly before opening, so the field shows "abc". Because no
  // load produced that key, the label counts it as typed: 3 characters x 8 = 24 bits.
  void clearKeyEmptiesKeyNicknameAndLabel() {
    Fixture f;
    f.dlg->m_keyShown = "abc";
    f.dlg->m_nicknameTyped = "home";
    f.dlg->m_keyFileShown = "home.key";
    f.state->key_text.Assign("abc");
    f.state->nickname.Assign("home.key");
    f.Open();
    QCOMPARE(f.KeyEdit()->text(), QStringLiteral("abc"));
    // A key put in force other than by this dialog's load counts as typed.
    QCOMPARE(f.Text(CKeyDlg::IDC_NICKNAME_LABEL), QStringLiteral("Key In Force: Typed (24 Bits)"));

    f.Click(CKeyDlg::IDC_CLEAR_KEY);
    QCOMPARE(f.KeyEdit()->text(), QString());
    QCOMPARE(f.Text(CKeyDlg::IDC_KEY_BITS), QStringLiteral("0"));
    QCOMPARE(f.Text(CKeyDlg::IDC_NICKNAME_FIELD), QString());
    QCOMPARE(f.Text(CKeyDlg::IDC_NICKNAME_LABEL), QStringLiteral("No Key In Force"));
    QVERIFY(f.state->key_text.empty());
    QVERIFY(f.state->nickname.empty());
    // After the clear, the focus goes back to the key field, ready for a new key.
    QVERIFY(f.KeyEdit()->hasFocus());
  }

  // See Key unmasks the field and sets show_key to 1 only until the next opening. Reopening masks
  // the field again and resets show_key to 0, but keeps the text.
  void seeKeyUnmasksUntilTheNextOpening() {
    Fixture f;
    f.Open();
    f.Type(CKeyDlg::IDC_KEY_FIELD, QStringLiteral("Secret1"));
    f.Click(CKeyDlg::IDC_SEE_KEY);
    QCOMPARE(f.KeyEdit()->echoMode(), QLineEdit::Normal);
    QCOMPARE(f.state->show_key, 1);
    f.Click(1);
    QVERIFY(!f.dlg->isVisible());

    f.Open();
    QCOMPARE(f.KeyEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(!f.dlg->ControlAs<QCheckBox>(CKeyDlg::IDC_SEE_KEY)->isChecked());
    QCOMPARE(f.state->show_key, 0);
    QCOMPARE(f.KeyEdit()->text(), QStringLiteral("Secret1"));  // the key last shown, masked
  }

  // The key is saved and cleared first, so the only way key_text can come back is the Return key
  // on the list.
  void enterOnTheListLoadsTheKey() {
    Fixture f;
    f.Open();
    f.Type(CKeyDlg::IDC_KEY_FIELD, QStringLiteral("Kbd7Key"));
    f.Type(CKeyDlg::IDC_NICKNAME_FIELD, QStringLiteral("kbd"));
    // Answers the box that follows a successful save.
    f.prompt.Expect(BoxResult::kOk);
    f.Click(CKeyDlg::IDC_SAVE_KEY);
    f.Click(CKeyDlg::IDC_CLEAR_KEY);
    QVERIFY(f.state->key_text.empty());
    f.List()->setFocus();
    f.List()->setCurrentRow(0);
    QTest::keyClick(f.List(), Qt::Key_Return);
    QCOMPARE(f.state->key_text.str(), std::string("Kbd7Key"));
    QVERIFY(f.dlg->isVisible());  // the key is loaded, the dialog stays open
  }

  // The list shows the bare nickname, while the state and the label carry the file name with
  // ".key". "HomeKey5" has 8 characters, so it shows 64 bits.
  void saveListLoadAndDelete() {
    Fixture f;
    f.Open();
    f.Type(CKeyDlg::IDC_KEY_FIELD, QStringLiteral("HomeKey5"));
    f.Type(CKeyDlg::IDC_NICKNAME_FIELD, QStringLiteral("home"));
    f.prompt.Expect(BoxResult::kOk);
    f.Click(CKeyDlg::IDC_SAVE_KEY);
    QCOMPARE(QString::fromStdString(f.prompt.shown().back().caption), QStringLiteral("Success"));
    QVERIFY(std::filesystem::is_regular_file(f.dir.folder() + "keys/home.key"));
    QCOMPARE(f.List()->count(), 1);
    QCOMPARE(f.List()->item(0)->text(), QStringLiteral("home"));
    QCOMPARE(f.Text(CKeyDlg::IDC_NICKNAME_LABEL), QStringLiteral("Key In Force: home.key"));
    QCOMPARE(f.state->nickname.str(), std::string("home.key"));

    f.Click(CKeyDlg::IDC_CLEAR_KEY);
    QVERIFY(f.state->key_text.empty());
    f.DoubleClick(QStringLiteral("home"));
    QCOMPARE(f.state->key_text.str(), std::string("HomeKey5"));
    QCOMPARE(f.KeyEdit()->text(), QStringLiteral("HomeKey5"));
    QCOMPARE(f.KeyEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(f.Text(CKeyDlg::IDC_KEY_BITS), QStringLiteral("64"));
    QCOMPARE(f.Text(CKeyDlg::IDC_NICKNAME_LABEL), QStringLiteral("Key In Force: home.key"));
    QVERIFY(f.List()->currentItem() && f.List()->currentItem()->isSelected());

    // Cancel after a load still leaves no key in force, and the label says
    // so at the next opening.
    f.Click(2);
    QVERIFY(f.state->key_text.empty());
    QCOMPARE(f.state->nickname.str(), std::string("home.key"));
    QCOMPARE(f.dlg->KeyInForce(), std::string("No Key In Force"));

    f.Open();
    QCOMPARE(f.Text(CKeyDlg::IDC_NICKNAME_LABEL), QStringLiteral("No Key In Force"));
    QCOMPARE(f.List()->count(), 1);
    QTest::mouseClick(f.List()->viewport(), Qt::LeftButton, {},
                      f.List()->visualItemRect(f.List()->item(0)).center());
    // Deleting raises two boxes in this order: a confirmation answered Yes, then a notice answered
    // OK.
    f.prompt.Expect(BoxResult::kYes);
    f.prompt.Expect(BoxResult::kOk);
    f.Click(CKeyDlg::IDC_DELETE_NICK);
    QVERIFY(!std::filesystem::exists(f.dir.folder() + "keys/home.key"));
    QCOMPARE(f.List()->count(), 0);
    QCOMPARE(f.KeyEdit()->text(), QString());
    QCOMPARE(f.Text(CKeyDlg::IDC_KEY_BITS), QStringLiteral("0"));
    QCOMPARE(QString::fromStdString(f.prompt.shown().back().caption), QStringLiteral("Nick/Key File Has Been DELETED: "));
    QVERIFY(f.prompt.broken().empty());
  }

  // The key in force, said by the label and by KeyInForce (the main
  // window's line), through every change.
  void theKeyInForceIsToldThroughEveryChange() {
    // said checks that the label and KeyInForce agree on each step. "Other12" has 7 characters, so
    // the typed key reports 7 x 8 = 56 bits even though the nickname stays "home.key".
    Fixture f;
    f.Open();
    auto said = [&f](const char* text) {
      QCOMPARE(f.Text(CKeyDlg::IDC_NICKNAME_LABEL), QString::fromUtf8(text));
      QCOMPARE(f.dlg->KeyInForce(), std::string(text));
    };
    said("No Key In Force");
    f.Type(CKeyDlg::IDC_KEY_FIELD, QStringLiteral("HomeKey5"));
    said("No Key In Force");  // typing alone puts nothing in force
    f.Type(CKeyDlg::IDC_NICKNAME_FIELD, QStringLiteral("home"));
    f.prompt.Expect(BoxResult::kOk);
    f.Click(CKeyDlg::IDC_SAVE_KEY);
    said("Key In Force: home.key");
    f.Type(CKeyDlg::IDC_KEY_FIELD, QStringLiteral("Other12"));
    f.Click(1);  // OK: the typed key, though the nickname stays
    QCOMPARE(f.state->nickname.str(), std::string("home.key"));
    QCOMPARE(f.dlg->KeyInForce(), std::string("Key In Force: Typed (56 Bits)"));
    f.Open();
    said("Key In Force: Typed (56 Bits)");
    f.DoubleClick(QStringLiteral("home"));
    said("Key In Force: home.key");
    f.Click(1);  // OK without typing: still the file's key
    QCOMPARE(f.dlg->KeyInForce(), std::string("Key In Force: home.key"));
    f.Open();
    f.Click(CKeyDlg::IDC_CLEAR_KEY);
    said("No Key In Force");
    f.DoubleClick(QStringLiteral("home"));
    f.prompt.Expect(BoxResult::kYes);
    f.prompt.Expect(BoxResult::kOk);
    f.Click(CKeyDlg::IDC_DELETE_NICK);
    said("No Key In Force");
    QVERIFY(f.prompt.broken().empty());
  }

  // Tab into the list, arrow keys, Enter: the key loads without a click.
  void theListWorksByKeyboard() {
    // Two keys are saved, then the dialog is cancelled and reopened so the list starts with no
    // current item. Which item the two Down presses reach is not assumed: the test reads the
    // current item's text instead.
    Fixture f;
    f.Open();
    for (const char* name : {"alpha", "beta"}) {
      f.Type(CKeyDlg::IDC_KEY_FIELD, QStringLiteral("Key") + QString::fromUtf8(name));
      f.Type(CKeyDlg::IDC_NICKNAME_FIELD, QString::fromUtf8(name));
      f.prompt.Expect(BoxResult::kOk);
      f.Click(CKeyDlg::IDC_SAVE_KEY);
    }
    f.Click(2);
    f.Open();
    f.List()->clearSelection();
    f.List()->setCurrentItem(nullptr);
    f.List()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.List(), Qt::Key_Down);
    QTest::keyClick(f.List(), Qt::Key_Down);
    QTest::keyClick(f.List(), Qt::Key_Return);
    QVERIFY(f.List()->currentItem());
    QCOMPARE(f.state->key_text.str(), "Key" + f.List()->currentItem()->text().toStdString());
    QVERIFY(f.dlg->isVisible());
    // Straight after tabbing in, Enter loads the item with the focus frame.
    f.Click(CKeyDlg::IDC_CLEAR_KEY);
    f.List()->clearSelection();
    // NoUpdate makes item 0 current without selecting it. The keypad Enter must still load the
    // item that has the focus frame.
    f.List()->setCurrentItem(f.List()->item(0), QItemSelectionModel::NoUpdate);
    f.List()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.List(), Qt::Key_Enter);
    QCOMPARE(f.state->key_text.str(), std::string("Keyalpha"));
    QCOMPARE(f.Text(CKeyDlg::IDC_NICKNAME_LABEL), QStringLiteral("Key In Force: alpha.key"));
    QVERIFY(f.prompt.broken().empty());
  }

  // The real boxes: a question whose Yes deletes or replaces a saved key has
  // No as its default, so Enter keeps the key; Escape is No everywhere.
  void questionsThatLoseAKeyDefaultToNo() {
    // Each case gives a prompt id, the box style, the key to press on the real box and the answer
    // expected back. default_no should be true for every id except kQuestion.
    struct Case {
      PromptId id;
      BoxStyle style;
      int key;
      BoxResult answer;
    };
    const Case cases[] = {
        {PromptId::kDeleteSavedKey, BoxStyle::kYesNo, Qt::Key_Return, BoxResult::kNo},
        {PromptId::kDeleteSavedKey, BoxStyle::kYesNo, Qt::Key_Escape, BoxResult::kNo},
        {PromptId::kReplaceSavedKey, BoxStyle::kYesNo, Qt::Key_Return, BoxResult::kNo},
        {PromptId::kReplaceSavedKey, BoxStyle::kYesNo, Qt::Key_Escape, BoxResult::kNo},
        {PromptId::kSendUnprotected, BoxStyle::kYesNoExclamationDefaultNo, Qt::Key_Return, BoxResult::kNo},
        {PromptId::kQuestion, BoxStyle::kYesNo, Qt::Key_Return, BoxResult::kYes},  // nothing to lose
        {PromptId::kQuestion, BoxStyle::kYesNo, Qt::Key_Escape, BoxResult::kNo},
    };
    QtUserPrompt prompt;
    for (const Case& c : cases) {
      bool default_no = false;
      // The watch is set before Show because Show blocks until the box is answered. The watch
      // records whether No is the default button and then presses the key.
      test::WhenModalAppears([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        default_no = box->defaultButton() == box->button(QMessageBox::No);
        QTest::keyClick(box, static_cast<Qt::Key>(c.key));
      });
      QCOMPARE(prompt.Show(c.id, "/home/u/keys/home.key", "Question", c.style), c.answer);
      QCOMPARE(default_no, c.id != PromptId::kQuestion);
    }
  }

  // With nothing selected, Delete shows one box saying so and the dialog stays open.
  void deleteWithoutASelectionSaysSo() {
    Fixture f;
    f.Open();
    f.prompt.Expect(BoxResult::kOk);
    f.Click(CKeyDlg::IDC_DELETE_NICK);
    QCOMPARE(QString::fromStdString(f.prompt.shown().back().text), QStringLiteral("Problem Selecting List Box Item"));
    QVERIFY(f.dlg->isVisible());
  }

  // The key is saved through the dialog's members rather than by typing. The dialog is then
  // cancelled and the nickname cleared, so only the auto-load can bring the key and the nickname
  // back.
  void automaticLoadClosesByItself() {
    Fixture f;
    // A saved key, then a start with a file whose header names it.
    f.dlg->m_nicknameTyped = "home";
    f.dlg->m_keyShown = "AutoKey7";
    f.Open();
    f.prompt.Expect(BoxResult::kOk);
    f.Click(CKeyDlg::IDC_SAVE_KEY);
    f.Click(2);
    f.state->nickname.Clear();

    f.state->nickname_read.Assign("home.key");
    f.state->auto_key_load = 1;
    bool stuck = false;
    // Any modal window the watch finds is closed, so a dialog that fails to close itself cannot
    // hang the test, and stuck records that it happened.
    vexo::test::WhenModalAppears(
        [&](QWidget* w) {
          stuck = true;
          w->close();
        },
        1000);
    // With nickname_read set and auto_key_load at 1, DoModal loads the named key and returns by
    // itself. It resets auto_key_load to 0 and sets show_decryption_status to 1.
    f.dlg->DoModal();
    QVERIFY(!stuck);
    QVERIFY(!f.dlg->isVisible());
    QCOMPARE(f.state->key_text.str(), std::string("AutoKey7"));
    QCOMPARE(f.state->nickname.str(), std::string("home.key"));
    QCOMPARE(f.state->auto_key_load, 0);
    QCOMPARE(f.state->show_decryption_status, 1);
    QVERIFY(f.state->auto_load_error.empty());

    // A header naming a key that is not there: still closes, nothing shown.
    f.state->nickname_read.Assign("../gone.key");
    f.state->auto_key_load = 1;
    f.state->show_decryption_status = 0;
    f.dlg->DoModal();
    QVERIFY(!stuck);
    QCOMPARE(f.state->auto_load_error.str(), std::string("Does Key Exist? Error Trying To Read-Open Key"));
    QCOMPARE(f.state->show_decryption_status, 1);
    QCOMPARE(f.state->key_text.str(), std::string("AutoKey7"));
    QVERIFY(f.prompt.broken().empty());
  }
};

// QTEST_MAIN creates the application and runs each private slot in turn. The .moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(KeyDialogTest)
#include "KeyDialogTest.moc"
