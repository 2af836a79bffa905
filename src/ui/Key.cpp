#include "ui/Key.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>


#include "app/WindowLines.h"
#include "base/Translate.h"
#include "keys/KeyText.h"
#include "ui/MinihelpDlg.h"

namespace vexo {

namespace {

// Translated where they are shown.
constexpr const char* kInstructions =
    N_("Enter Key: Numbers And Letters, NO Punctuation\r\nUpper Case Letters Are DIFFERENT From Lower Case");
// Each line centred by the button itself.
// TRANSLATORS: The Delete button, on three lines ("\r\n" breaks the line);
// the letter after & is pressed with Alt and must stay the one of "&Delete".
constexpr const char* kDeleteText = N_("&Delete\r\nSelected\r\nNick");

}  // namespace

CKeyDlg::CKeyDlg(ProgramState& state, UserPrompt& prompt, const Clock& clock, QWidget* parent)
    : CDialog(parent),
      state_(state),
      prompt_(prompt),
      clock_(clock),
      m_textBrowser(std::make_unique<CMinihelpDlg>(state, this)) {}

CKeyDlg::~CKeyDlg() = default;

// The builders below create the controls in the order of the dialog's tab
// stops.
QWidget* CKeyDlg::BuildKeyGroup() {
  // TRANSLATORS: The title of a group of the Key dialog; the spaces at both
  // ends keep it off the group's frame.
  auto* keyGroup =
      new QGroupBox(ToQ(_(" Manually Enter Encryption Key,  Or Load Previous Key (Below) ")), this);
  Bind(IDC_KEY_GROUP, keyGroup);

  auto* instructions = new QLabel(this);
  instructions->setWordWrap(true);
  Bind(IDC_KEY_INSTRUCTIONS, instructions);

  m_keyEdit = new QLineEdit(this);
  m_keyEdit->setEchoMode(QLineEdit::Password);
  // The mask is '*' whatever the platform style would draw.
  m_keyEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  Bind(IDC_KEY_FIELD, m_keyEdit, _("Key"));

  // TRANSLATORS: The letter after & is pressed with Alt; it must differ from
  // every other & letter of the Key dialog (See Key, Mini Help, OK, Cancel,
  // Clear Key, Delete, Save Key Now).
  auto* seeKey = new QCheckBox(ToQ(_("S&ee Key")), this);
  Bind(IDC_SEE_KEY, seeKey);

  // The key, with See Key under the field's right end.
  auto* v = new QVBoxLayout(keyGroup);
  v->addWidget(instructions);
  v->addWidget(m_keyEdit);
  v->addWidget(seeKey, 0, Qt::AlignRight);
  connect(m_keyEdit, &QLineEdit::textChanged, this, [this] { OnChangeKey(); });
  connect(m_keyEdit, &QLineEdit::textEdited, this, [this] { key_typed_ = true; });
  connect(seeKey, &QCheckBox::clicked, this, [this] { OnSeeKey(); });
  return keyGroup;
}

// The buttons beside the key, the key's bits under them.
QLayout* CKeyDlg::BuildKeyButtons() {
  auto* miniHelp = MakeButton(_("Mini &Help"), this);
  Bind(IDC_KEY_MINI_HELP, miniHelp);

  auto* ok = new QPushButton(ToQ(_("&OK")), this);
  ok->setDefault(true);
  Bind(IDC_KEY_OK, ok);

  auto* cancel = MakeButton(_("&Cancel"), this);
  Bind(IDC_KEY_CANCEL, cancel);

  // TRANSLATORS: The arrow points at the key field, left of the button; turn
  // it round ("-->") in a language written from right to left.
  auto* clearKey = MakeButton(_("<-- Clear&Key"), this);
  Bind(IDC_CLEAR_KEY, clearKey);

  // TRANSLATORS: How many bits the typed key has; a number is shown below.
  auto* bitsLabel = new QLabel(ToQ(_("Key Bits")), this);
  bitsLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  Bind(IDC_KEY_BITS_LABEL, bitsLabel);

  m_bitsEdit = new QLineEdit(this);
  m_bitsEdit->setReadOnly(true);
  m_bitsEdit->setAlignment(Qt::AlignHCenter);
  m_bitsEdit->setMaximumWidth(m_bitsEdit->fontMetrics().horizontalAdvance(QStringLiteral("88888")) + 16);
  Bind(IDC_KEY_BITS, m_bitsEdit, _("Key Bits"));
  bitsLabel->setBuddy(m_bitsEdit);

  auto* buttons = new QVBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(miniHelp), static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel),
                     static_cast<QWidget*>(clearKey)})
    buttons->addWidget(w);
  buttons->addStretch(1);
  buttons->addWidget(bitsLabel);
  buttons->addWidget(m_bitsEdit, 0, Qt::AlignHCenter);
  connect(miniHelp, &QPushButton::clicked, this, [this] { OnMiniHelp(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(clearKey, &QPushButton::clicked, this, [this] { OnClearKey(); });
  return buttons;
}

// Saved keys: the list and Delete.
QWidget* CKeyDlg::BuildLoadGroup() {
  auto* loadGroup = new QGroupBox(ToQ(_(" Load Previous Key, Double Click It's NickName Below ")), this);
  Bind(IDC_LOAD_GROUP, loadGroup);

  auto* listLabel = new QLabel(ToQ(_("NickNames Previously Saved")), this);
  Bind(IDC_LIST_LABEL, listLabel);

  // The store hands the names over already sorted.
  m_nicknameList = new QListWidget(this);
  m_nicknameList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_nicknameList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_nicknameList->setMinimumHeight(m_nicknameList->fontMetrics().lineSpacing() * 5);
  Bind(IDC_NICKNAME_LIST, m_nicknameList, _("NickNames Previously Saved"));
  listLabel->setBuddy(m_nicknameList);

  auto* deleteNick = MakeButton(_("&Delete"), this);
  Bind(IDC_DELETE_NICK, deleteNick);
  deleteNick->setMinimumHeight(deleteNick->fontMetrics().lineSpacing() * 3 + 12);
  deleteNick->setAccessibleName(ToQ(_("Delete Selected Nick")));

  // Under Delete, pointing at the list it deletes from.
  // TRANSLATORS: An arrow from the Delete button to the list on its left;
  // turn it round ("------->") in a language written from right to left.
  auto* arrow = new QLabel(ToQ(_("<-------")), this);
  arrow->setAccessibleName(ToQ(_("Delete Removes The Nick Selected In The List")));

  auto* g = new QGridLayout(loadGroup);
  g->addWidget(listLabel, 0, 0);
  g->addWidget(m_nicknameList, 1, 0);
  g->addWidget(deleteNick, 1, 1, Qt::AlignTop);
  g->addWidget(arrow, 2, 1, Qt::AlignHCenter);
  g->setColumnStretch(0, 1);
  connect(m_nicknameList, &QListWidget::itemDoubleClicked, this, [this] { OnDblclkNicknameList(); });
  // The arrow keys select as they move, so Enter always has a selection.
  connect(m_nicknameList, &QListWidget::currentItemChanged, this, [](QListWidgetItem* item) {
    if (item) item->setSelected(true);
  });
  m_nicknameList->installEventFilter(this);
  connect(deleteNick, &QPushButton::clicked, this, [this] { OnDeleteNick(); });
  return loadGroup;
}

// Saving the key under a new nickname.
QWidget* CKeyDlg::BuildSaveGroup() {
  auto* saveGroup = new QGroupBox(ToQ(_("  Save Above Encryption Key  ")), this);
  Bind(IDC_SAVE_GROUP, saveGroup);

  auto* saveHint = new QLabel(ToQ(_("Enter Nickname, No Spaces")), this);
  Bind(IDC_SAVE_HINT, saveHint);

  m_nicknameEdit = new QLineEdit(this);
  Bind(IDC_NICKNAME_FIELD, m_nicknameEdit, _("Nickname"));
  saveHint->setBuddy(m_nicknameEdit);

  auto* saveKey = MakeButton(_("&Save Key Now"), this);
  Bind(IDC_SAVE_KEY, saveKey);

  auto* v = new QVBoxLayout(saveGroup);
  v->addWidget(saveHint);
  v->addWidget(m_nicknameEdit);
  v->addWidget(saveKey, 0, Qt::AlignHCenter);
  v->addStretch(1);
  connect(saveKey, &QPushButton::clicked, this, [this] { OnSaveKeyNow(); });
  return saveGroup;
}

void CKeyDlg::BuildUi() {
  // TRANSLATORS: The [ 2 ] numbers the program's windows; keep it.
  setWindowTitle(ToQ(_("[ 2 ]  Key")));
  QWidget* keyGroup = BuildKeyGroup();
  QLayout* buttons = BuildKeyButtons();

  // The key in force replaces it at every showing.
  auto* nicknameLabel = new QLabel(ToQ(_("NickName")), this);
  nicknameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Bind(IDC_NICKNAME_LABEL, nicknameLabel, _("Key File In Force"));

  QWidget* loadGroup = BuildLoadGroup();
  saveGroup_ = BuildSaveGroup();

  auto* top = new QGridLayout(this);
  top->addWidget(keyGroup, 0, 0, 1, 2);
  top->addLayout(buttons, 0, 2, 2, 1);
  top->addWidget(nicknameLabel, 1, 0, 1, 2);
  top->addWidget(loadGroup, 2, 0);
  top->addWidget(saveGroup_, 2, 1, 1, 2);
  top->setColumnStretch(0, 3);
  top->setColumnStretch(1, 2);
  top->setSizeConstraint(QLayout::SetMinimumSize);
  resize(sizeHint());
}

// Saving goes under loading when the two side by side would not fit on the
// screen; the dialog opens no larger than the screen.
void CKeyDlg::FitToScreen() {
  const QScreen* screen = this->screen();
  auto* top = static_cast<QGridLayout*>(layout());
  if (!screen || !top) return;
  const QSize room = screen->availableGeometry().size();
  auto* save = static_cast<QBoxLayout*>(saveGroup_->layout());
  top->removeWidget(saveGroup_);
  top->addWidget(saveGroup_, 2, 1, 1, 2);
  save->setDirection(QBoxLayout::TopToBottom);
  top->activate();
  if (minimumSizeHint().width() > room.width()) {
    // Below, its controls go in one row: the dialog grows less in height.
    top->removeWidget(saveGroup_);
    top->addWidget(saveGroup_, 3, 0, 1, 3);
    save->setDirection(QBoxLayout::LeftToRight);
    top->activate();
  }
  resize(sizeHint().boundedTo(room).expandedTo(minimumSizeHint()));
}

void CKeyDlg::DoDataExchange(DataExchange& dx) {
  DDX_Text(dx, ControlAs<QLabel>(IDC_KEY_INSTRUCTIONS), m_instructions);
  DDX_Text(dx, m_keyEdit, m_keyShown);
  DDX_LBString(dx, m_nicknameList, m_listSelection);
  DDX_Text(dx, m_bitsEdit, m_bits);
  DDX_Text(dx, m_nicknameEdit, m_nicknameTyped);
  DDX_Check(dx, ControlAs<QCheckBox>(IDC_SEE_KEY), m_seeKey);
  // The label tells the key in force, whatever a handler left in the member.
  if (!dx.save) m_keyFileShown = KeyInForce();
  DDX_Text(dx, ControlAs<QLabel>(IDC_NICKNAME_LABEL), m_keyFileShown);
}

std::string CKeyDlg::KeyInForce() const { return KeyInForceText(state_.key_text.view(), key_file_in_force_); }

void CKeyDlg::NoteKeyFromFile(bool from_file) {
  key_file_in_force_ = from_file ? state_.nickname.str() : std::string();
  key_typed_ = false;
}

void CKeyDlg::ShowKeyInForce() {
  m_keyFileShown = KeyInForce();
  if (auto* label = ControlAs<QLabel>(IDC_NICKNAME_LABEL)) label->setText(ToQ(m_keyFileShown));
}

bool CKeyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FitToScreen();
  state_.SetStatus("");
  m_instructions = std::string(Tr(kInstructions));
  UpdateData(false);
  m_seeKey = 0;
  UpdateData(false);
  state_.show_key = 0;
  // The key field is a password field: every opening starts masked, even
  // when See Key unmasked it last time.
  SetKeyMasked(true);
  FocusKeyField();
  ListKeyFiles(state_, *this);
  SetDlgItemText(IDC_DELETE_NICK, Tr(kDeleteText));
  m_keyEdit->setCursorPosition(static_cast<int>(m_keyEdit->text().size()));
  if (state_.auto_key_load == 1 && LoadKeyFile(state_, prompt_, *this) == KeyStoreResult::kOk) NoteKeyFromFile(true);
  ShowKeyInForce();
  return false;  // the focus has been set
}

void CKeyDlg::OnOK() {
  const KeyCheckCode code = CheckKeyText(m_keyEdit->text().toStdString(), state_, prompt_);
  if (code != KeyCheckCode::kEmpty && code != KeyCheckCode::kAccepted) return;
  // A key typed over the loaded one is a typed key, whatever nickname stays.
  if (code == KeyCheckCode::kEmpty || key_typed_) NoteKeyFromFile(false);
  CDialog::OnOK();
}

void CKeyDlg::CloseAfterAutoLoad() { CDialog::OnOK(); }

bool CKeyDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_nicknameList && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_nicknameList->currentItem()) {
      // The item with the focus frame is the one meant, also right after
      // tabbing in.
      m_nicknameList->currentItem()->setSelected(true);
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
  NoteKeyFromFile(false);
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
  NoteKeyFromFile(false);
  UpdateData(false);
  FocusKeyField();
}

void CKeyDlg::OnSeeKey() {
  UpdateData(true);
  state_.show_key = m_seeKey;
  SetKeyMasked(m_seeKey == 0);
  FocusKeyField();
}

// Each of these may change the key in force; the label follows at once.
void CKeyDlg::OnSaveKeyNow() {
  if (SaveKeyFile(state_, prompt_, *this, clock_) == KeyStoreResult::kOk)
    NoteKeyFromFile(true);
  else if (key_typed_ && state_.key_check_result == KeyCheckCode::kAccepted)
    NoteKeyFromFile(false);  // the check put the typed key in force
  ShowKeyInForce();
}

void CKeyDlg::OnDblclkNicknameList() {
  if (LoadKeyFile(state_, prompt_, *this) == KeyStoreResult::kOk) NoteKeyFromFile(true);
  ShowKeyInForce();
}

void CKeyDlg::OnDeleteNick() {
  if (DeleteKeyFile(state_, prompt_, *this) == KeyStoreResult::kOk) NoteKeyFromFile(false);
  ShowKeyInForce();
}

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
