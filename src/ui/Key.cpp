#include "ui/Key.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>

#include "keys/KeyText.h"
#include "ui/MinihelpDlg.h"

namespace vexo {

namespace {

constexpr const char* kInstructions =
    "Enter Key: Numbers And Letters, NO Punctuation\r\nUpper Case Letters Are DIFFERENT From Lower Case";
constexpr const char* kDeleteText = "  Delete\r\nSelected\r\n    Nick";

// Places controls in dialog units, so the layout keeps its proportions
// with whatever font the system gives the dialog. A unit is a quarter of
// the average character wide and an eighth of a line high, stretched where
// needed so that the fixed texts fit their controls in this font.
class DialogUnits {
 public:
  struct Fit {
    const char* text;
    int width;  // dialog units the text must fit in
  };
  DialogUnits(const QWidget* dialog, std::initializer_list<Fit> widths, int lines, int height) {
    const QFontMetrics fm(dialog->font());
    x_ = fm.averageCharWidth() / 4.0;
    y_ = fm.height() / 8.0;
    const int margin = 2 * fm.averageCharWidth();
    for (const Fit& f : widths) {
      const int needed = fm.horizontalAdvance(QString::fromUtf8(f.text)) + margin;
      x_ = std::max(x_, needed / static_cast<double>(f.width));
    }
    y_ = std::max(y_, (lines * fm.lineSpacing() + fm.height() / 2) / static_cast<double>(height));
  }
  int X(int units) const { return static_cast<int>(units * x_ + 0.5); }
  int Y(int units) const { return static_cast<int>(units * y_ + 0.5); }
  void Place(QWidget* w, int x, int y, int cx, int cy) const { w->setGeometry(X(x), Y(y), X(cx), Y(cy)); }

 private:
  double x_;
  double y_;
};

QPushButton* MakeButton(const char* text, QWidget* parent) {
  auto* b = new QPushButton(ToQ(text), parent);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

CKeyDlg::CKeyDlg(ProgramState& state, UserPrompt& prompt, const Clock& clock, QWidget* parent)
    : CDialog(parent),
      state_(state),
      prompt_(prompt),
      clock_(clock),
      m_textBrowser(std::make_unique<CMinihelpDlg>(state, this)) {}

CKeyDlg::~CKeyDlg() = default;

void CKeyDlg::BuildUi() {
  setWindowTitle(QStringLiteral("[ 2 ]  Key"));
  // The longest fixed texts against their widths, and the three lines of
  // the Delete button in its 38 units of height.
  const DialogUnits du(this,
                       {{" Manually Enter Encryption Key,  Or Load Previous Key (Below) ", 238},
                        {"Upper Case Letters Are DIFFERENT From Lower Case", 209},
                        {" Load Previous Key, Double Click It's NickName Below ", 191},
                        {"  Save Above Encryption Key  ", 111},
                        {"Enter Nickname, No Spaces", 93},
                        {"NickNames Previously Saved", 132},
                        {"MM See Key", 43}},  // "MM": room for the tick box
                       3, 38);
  setFixedSize(du.X(316), du.Y(241));

  // Created in the order of the dialog's tab stops; group boxes first so
  // they lie beneath the controls they frame.
  auto* keyGroup =
      new QGroupBox(QStringLiteral(" Manually Enter Encryption Key,  Or Load Previous Key (Below) "), this);
  Bind(IDC_KEY_GROUP, keyGroup);
  du.Place(keyGroup, 7, 7, 238, 93);

  auto* instructions = new QLabel(this);
  instructions->setWordWrap(true);
  Bind(IDC_KEY_INSTRUCTIONS, instructions);
  du.Place(instructions, 22, 21, 209, 19);

  m_keyEdit = new QLineEdit(this);
  m_keyEdit->setEchoMode(QLineEdit::Password);
  // The mask is '*' whatever the platform style would draw.
  m_keyEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  Bind(IDC_KEY_FIELD, m_keyEdit, "Key");
  du.Place(m_keyEdit, 15, 46, 226, 23);

  auto* seeKey = new QCheckBox(QStringLiteral("See Key"), this);
  Bind(IDC_SEE_KEY, seeKey);
  du.Place(seeKey, 193, 84, 43, 10);

  auto* miniHelp = MakeButton("Mini &Help", this);
  Bind(IDC_KEY_MINI_HELP, miniHelp);
  du.Place(miniHelp, 254, 7, 55, 21);

  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setDefault(true);
  Bind(IDC_KEY_OK, ok);
  du.Place(ok, 254, 31, 55, 21);

  auto* cancel = MakeButton("&Cancel", this);
  Bind(IDC_KEY_CANCEL, cancel);
  du.Place(cancel, 254, 54, 55, 21);

  auto* clearKey = MakeButton("<-- Clear&Key", this);
  Bind(IDC_CLEAR_KEY, clearKey);
  du.Place(clearKey, 254, 77, 55, 21);

  auto* bitsLabel = new QLabel(QStringLiteral("Key Bits"), this);
  bitsLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  Bind(IDC_KEY_BITS_LABEL, bitsLabel);
  du.Place(bitsLabel, 262, 103, 42, 10);

  m_bitsEdit = new QLineEdit(this);
  m_bitsEdit->setReadOnly(true);
  Bind(IDC_KEY_BITS, m_bitsEdit, "Key Bits");
  du.Place(m_bitsEdit, 262, 115, 47, 14);
  bitsLabel->setBuddy(m_bitsEdit);

  auto* nicknameLabel = new QLabel(QStringLiteral("NickName"), this);
  nicknameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Bind(IDC_NICKNAME_LABEL, nicknameLabel);
  du.Place(nicknameLabel, 14, 139, 198, 11);

  auto* loadGroup = new QGroupBox(QStringLiteral(" Load Previous Key, Double Click It's NickName Below "), this);
  Bind(IDC_LOAD_GROUP, loadGroup);
  du.Place(loadGroup, 8, 156, 191, 74);

  auto* listLabel = new QLabel(QStringLiteral("NickNames Previously Saved"), this);
  listLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  Bind(IDC_LIST_LABEL, listLabel);
  du.Place(listLabel, 14, 164, 132, 10);

  // The store hands the names over already sorted.
  m_nicknameList = new QListWidget(this);
  m_nicknameList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_nicknameList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Bind(IDC_NICKNAME_LIST, m_nicknameList, "NickNames Previously Saved");
  du.Place(m_nicknameList, 13, 180, 125, 40);
  listLabel->setBuddy(m_nicknameList);

  auto* deleteNick = MakeButton("&Delete", this);
  Bind(IDC_DELETE_NICK, deleteNick);
  du.Place(deleteNick, 143, 176, 52, 38);

  auto* arrow = new QLabel(QStringLiteral("<-------"), this);
  du.Place(arrow, 157, 215, 25, 10);

  auto* saveGroup = new QGroupBox(QStringLiteral("  Save Above Encryption Key  "), this);
  Bind(IDC_SAVE_GROUP, saveGroup);
  du.Place(saveGroup, 198, 156, 111, 74);

  auto* saveHint = new QLabel(QStringLiteral("Enter Nickname, No Spaces"), this);
  Bind(IDC_SAVE_HINT, saveHint);
  du.Place(saveHint, 209, 167, 93, 11);

  m_nicknameEdit = new QLineEdit(this);
  Bind(IDC_NICKNAME_FIELD, m_nicknameEdit, "Nickname");
  du.Place(m_nicknameEdit, 205, 179, 98, 18);
  saveHint->setBuddy(m_nicknameEdit);

  auto* saveKey = MakeButton("&Save Key Now", this);
  Bind(IDC_SAVE_KEY, saveKey);
  du.Place(saveKey, 218, 204, 72, 20);

  // Group boxes under everything else.
  for (QWidget* group : {static_cast<QWidget*>(keyGroup), static_cast<QWidget*>(loadGroup),
                         static_cast<QWidget*>(saveGroup)})
    group->lower();

  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_keyEdit, &QLineEdit::textChanged, this, [this] { OnChangeKey(); });
  connect(clearKey, &QPushButton::clicked, this, [this] { OnClearKey(); });
  connect(seeKey, &QCheckBox::clicked, this, [this] { OnSeeKey(); });
  connect(saveKey, &QPushButton::clicked, this, [this] { OnSaveKeyNow(); });
  connect(m_nicknameList, &QListWidget::itemDoubleClicked, this, [this] { OnDblclkNicknameList(); });
  m_nicknameList->installEventFilter(this);
  connect(deleteNick, &QPushButton::clicked, this, [this] { OnDeleteNick(); });
  connect(miniHelp, &QPushButton::clicked, this, [this] { OnMiniHelp(); });
}

void CKeyDlg::DoDataExchange(DataExchange& dx) {
  DDX_Text(dx, ControlAs<QLabel>(IDC_KEY_INSTRUCTIONS), m_instructions);
  DDX_Text(dx, m_keyEdit, m_keyShown);
  DDX_LBString(dx, m_nicknameList, m_listSelection);
  DDX_Text(dx, m_bitsEdit, m_bits);
  DDX_Text(dx, m_nicknameEdit, m_nicknameTyped);
  DDX_Check(dx, ControlAs<QCheckBox>(IDC_SEE_KEY), m_seeKey);
  DDX_Text(dx, ControlAs<QLabel>(IDC_NICKNAME_LABEL), m_keyFileShown);
}

bool CKeyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  state_.SetStatus("");
  m_instructions = kInstructions;
  UpdateData(false);
  m_seeKey = 0;
  UpdateData(false);
  state_.show_key = 0;
  // The key field is a password field: every opening starts masked, even
  // when See Key unmasked it last time.
  SetKeyMasked(true);
  FocusKeyField();
  ListKeyFiles(state_, *this);
  SetDlgItemText(IDC_DELETE_NICK, kDeleteText);
  m_keyEdit->setCursorPosition(static_cast<int>(m_keyEdit->text().size()));
  if (state_.auto_key_load == 1) LoadKeyFile(state_, prompt_, *this);
  return false;  // the focus has been set
}

void CKeyDlg::OnOK() {
  const int code = CheckKeyText(m_keyEdit->text().toStdString(), state_, prompt_);
  if (code == kKeyEmpty || code == kKeyAccepted) CDialog::OnOK();
}

void CKeyDlg::CloseAfterAutoLoad() { CDialog::OnOK(); }

bool CKeyDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_nicknameList && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_nicknameList->currentItem()) {
      OnDblclkNicknameList();
      return true;
    }
  }
  return CDialog::eventFilter(watched, event);
}

void CKeyDlg::OnCancel() {
  // Cancel always leaves no key in force.
  state_.key_text.Clear();
  m_keyEdit->clear();
  m_keyShown.clear();
  m_bitsEdit->clear();
  m_bits.clear();
  CDialog::OnCancel();
}

void CKeyDlg::OnChangeKey() {
  m_bits = KeyBitsText(m_keyEdit->text().toStdString());
  m_bitsEdit->setText(ToQ(m_bits));
}

void CKeyDlg::OnClearKey() {
  state_.key_text.Clear();
  m_keyShown.clear();
  m_bits.assign(1, '0');
  m_bitsEdit->setText(QStringLiteral("0"));
  m_nicknameTyped.clear();
  m_keyFileShown.clear();
  state_.nickname.Clear();
  UpdateData(false);
  FocusKeyField();
}

void CKeyDlg::OnSeeKey() {
  UpdateData(true);
  state_.show_key = m_seeKey;
  SetKeyMasked(m_seeKey == 0);
  FocusKeyField();
}

void CKeyDlg::OnSaveKeyNow() { SaveKeyFile(state_, prompt_, *this, clock_); }
void CKeyDlg::OnDblclkNicknameList() { LoadKeyFile(state_, prompt_, *this); }
void CKeyDlg::OnDeleteNick() { DeleteKeyFile(state_, prompt_, *this); }

// Shows MiniHelp02.txt once the help browser is in place.
void CKeyDlg::OnMiniHelp() { RunMiniHelp(state_, prompt_, *m_textBrowser, "MiniHelp02.txt"); }

void CKeyDlg::Transfer() { UpdateData(true); }
void CKeyDlg::Refresh() { UpdateData(false); }

void CKeyDlg::SetKeyField(std::string_view text) {
  EnsureUi();
  m_keyEdit->setText(ToQ(text));
}

void CKeyDlg::SetBitsField(std::string_view text) {
  EnsureUi();
  m_bitsEdit->setText(ToQ(text));
}

void CKeyDlg::SetKeyMasked(bool masked) {
  EnsureUi();
  m_keyEdit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void CKeyDlg::FocusKeyField() {
  EnsureUi();
  m_keyEdit->setFocus();
}

void CKeyDlg::FocusNicknameField() {
  EnsureUi();
  m_nicknameEdit->setFocus();
}

void CKeyDlg::ResetList() {
  EnsureUi();
  m_nicknameList->clear();
}

void CKeyDlg::AddListItem(std::string_view text) {
  EnsureUi();
  m_nicknameList->addItem(ToQ(text));
}

// The selected item; an item that is only current (the focus frame after
// tabbing in) does not count, so nothing is loaded or deleted by surprise.
int CKeyDlg::ListCurrentIndex() const {
  if (!m_nicknameList) return -1;
  const QListWidgetItem* item = m_nicknameList->currentItem();
  return item && item->isSelected() ? m_nicknameList->row(item) : -1;
}

bool CKeyDlg::ListItemText(int index, std::string& text) const {
  const QListWidgetItem* item = m_nicknameList ? m_nicknameList->item(index) : nullptr;
  if (!item) return false;
  text = FromQ(item->text());
  return true;
}

}  // namespace vexo
