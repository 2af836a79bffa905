#include "ui/ActionDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Action1.h"
#include "app/Email.h"
#include "base/Translate.h"
#include "ui/Desktop.h"
#include "settings/Settings.h"

namespace vexo {

namespace {

QLabel* MakeLabel(std::string_view text, QWidget* parent) {
  auto* l = new QLabel(ToQ(text), parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

CActionDlg::CActionDlg(ProgramState& state, UserPrompt& prompt, QWidget* parent)
    : CDialog(parent), state_(state), prompt_(prompt) {}

void CActionDlg::BuildUi() {
  // TRANSLATORS: The [ 5 ] numbers the program's windows; keep it.
  setWindowTitle(ToQ(_("[ 5 ]  Actions and Send Email")));

  // TRANSLATORS: The letter after & is pressed with Alt; it must differ from
  // the other & letters of the Actions and Send Email dialog (Email, Action 1,
  // Action 2, OK, Cancel, Diagnostic).
  auto* email = MakeButton(_("&Email"), this);
  Bind(IDC_ACT_EMAIL, email);
  auto* emailLabel = MakeLabel(_("Launch Email Client"), this);
  Bind(IDC_ACT_EMAIL_LABEL, emailLabel);
  auto* action1 = MakeButton(_("Action &1"), this);
  Bind(IDC_ACT_ACTION1, action1);
  auto* action1Label = MakeLabel(_("Perform Action 1"), this);
  Bind(IDC_ACT_ACTION1_LABEL, action1Label);
  // Action 2 has no command; its button and label are hidden at opening.
  auto* action2 = MakeButton(_("Action &2"), this);
  Bind(IDC_ACT_ACTION2, action2);
  auto* action2Label = MakeLabel(_("Perform Action 2"), this);
  Bind(IDC_ACT_ACTION2_LABEL, action2Label);
  auto* ok = new QPushButton(ToQ(_("&OK")), this);
  ok->setDefault(true);
  Bind(IDC_ACT_OK, ok);
  auto* cancel = MakeButton(_("&Cancel"), this);
  Bind(IDC_ACT_CANCEL, cancel);
  auto* diagnostic = new QCheckBox(ToQ(_("&Diagnostic")), this);
  Bind(IDC_ACT_DIAGNOSTIC, diagnostic);

  // Each label says what its button does, for screen readers too.
  email->setAccessibleDescription(emailLabel->text());
  action1->setAccessibleDescription(action1Label->text());

  auto* rows = new QGridLayout;
  rows->addWidget(email, 0, 0);
  rows->addWidget(emailLabel, 0, 1);
  rows->addWidget(action1, 1, 0);
  rows->addWidget(action1Label, 1, 1);
  rows->addWidget(action2, 2, 0);
  rows->addWidget(action2Label, 2, 1);
  rows->setColumnStretch(1, 1);

  auto* buttons = new QVBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(diagnostic, 0, Qt::AlignBottom);
  bottom->addStretch(1);
  bottom->addLayout(buttons);

  auto* top = new QVBoxLayout(this);
  top->addLayout(rows);
  top->addLayout(bottom);

  setTabOrder(email, action1);
  setTabOrder(action1, ok);
  setTabOrder(ok, cancel);
  setTabOrder(cancel, diagnostic);

  connect(email, &QPushButton::clicked, this, [this] { OnEmail(); });
  connect(action1, &QPushButton::clicked, this, [this] { OnAction1(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(diagnostic, &QCheckBox::clicked, this, [this] { OnDiagnostic(); });
}

void CActionDlg::DoDataExchange(DataExchange& dx) {
  DDX_Check(dx, ControlAs<QCheckBox>(IDC_ACT_DIAGNOSTIC), m_diagnostic);
}

bool CActionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Control(IDC_ACT_ACTION2)->hide();
  Control(IDC_ACT_ACTION2_LABEL)->hide();
  m_diagnostic = state_.ema1_diagnostic == 1 ? 1 : 0;
  UpdateData(false);
  return true;
}

void CActionDlg::OnDiagnostic() {
  UpdateData(true);
  SetFlag(state_, Flag::kEma1Diagnostic, m_diagnostic != 0);
  UpdateData(false);
}

void CActionDlg::OnEmail() {
  MailWatch watch;
  (void)SendEmail(state_, prompt_, &watch);  // every failure has had its box
  // A mail program that started may still end in failure (no mail client
  // set up, say): the user hears of it. The watch outlives this dialog.
  if (watch.program)
    WatchAndTell(parentWidget() ? static_cast<QObject*>(parentWidget()) : this, std::move(watch.program), watch.name,
                 watch.caption, std::string(), prompt_);
}

// Every failure the user is to hear of has had its box.
void CActionDlg::OnAction1() { (void)RunAction1(state_, prompt_); }

}  // namespace vexo
