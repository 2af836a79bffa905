#include "ui/SetDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DefaultClient.h"
#include "base/Translate.h"
#include "ui/MinihelpDlg.h"
#include "settings/Settings.h"

namespace vexo {

namespace {

// The settings files and fields hold at most this many bytes; the boxes stop
// typing there (a text of wider characters is still refused by the field).
constexpr int kTextBoxLimit = 1000;

}  // namespace

// A label and the text box it names; the label's mnemonic moves to the box.
CSetDlg::TextRow CSetDlg::MakeTextRow(std::string_view label, int label_id, int box_id, std::string_view box_name,
                                      QWidget* parent) {
  TextRow row{new QLabel(ToQ(label), parent), new QLineEdit(parent)};
  row.box->setMaxLength(kTextBoxLimit);
  row.label->setBuddy(row.box);
  Bind(label_id, row.label);
  Bind(box_id, row.box, box_name);
  return row;
}

CSetDlg::CSetDlg(ProgramState& state, UserPrompt& prompt, QWidget* parent)
    : CDialog(parent), state_(state), prompt_(prompt), m_textBrowser(std::make_unique<CMinihelpDlg>(state, this)) {}

// Outbound e-mail.
QWidget* CSetDlg::BuildEmailGroup() {
  auto* email = new QGroupBox(ToQ(_(" Outbound Email Integration ")), this);
  email->setObjectName(QStringLiteral("emailGroup"));
  // TRANSLATORS: The letter after & is pressed with Alt; it must differ from
  // every other & letter of the Settings dialog (its buttons, check boxes and
  // the labels of its text boxes). MAPI is the name of a mail interface.
  auto* useMapi = new QCheckBox(ToQ(_("Use M&API")), email);
  Bind(IDC_SET_USE_MAPI, useMapi);
  auto* useClient = new QCheckBox(ToQ(_("Use &Email Client Below")), email);
  Bind(IDC_SET_USE_EMAIL_CLIENT, useClient);
  auto* viewDefault = MakeButton(_("&View Default Client"), email);
  Bind(IDC_SET_VIEW_DEFAULT_CLIENT, viewDefault);
  auto* loadDefault = MakeButton(_("&Load Default Client"), email);
  Bind(IDC_SET_LOAD_DEFAULT_CLIENT, loadDefault);
  // TRANSLATORS: The label of the box holding the e-mail program's command.
  const TextRow command = MakeTextRow(_("Comman&d"), IDC_SET_COMMAND_LABEL, IDC_SET_EMAIL_COMMAND,
                                      _("Email Client Command"), email);
  // TRANSLATORS: The label of the box holding the options given to the e-mail
  // program.
  const TextRow switches = MakeTextRow(_("S&witches"), IDC_SET_SWITCHES_LABEL, IDC_SET_EMAIL_SWITCHES,
                                       _("Email Client Switches"), email);
  auto* defaultLine = new QLabel(email);
  // A command line is shown as it is, never as markup.
  defaultLine->setTextFormat(Qt::PlainText);
  defaultLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Bind(IDC_SET_DEFAULT_CLIENT_LINE, defaultLine, _("Default Email Client Found"));

  auto* g = new QGridLayout(email);
  g->addWidget(useMapi, 0, 0, 1, 2);
  g->addWidget(useClient, 1, 0, 1, 2);
  // The two buttons one above the other, beside the two check boxes: the
  // group stays narrow in every language.
  auto* stacked = new QVBoxLayout;
  stacked->addWidget(viewDefault);
  stacked->addWidget(loadDefault);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addLayout(stacked);
  g->addLayout(buttons, 0, 2, 2, 1);
  g->addWidget(command.label, 2, 0);
  g->addWidget(command.box, 2, 1, 1, 2);
  g->addWidget(switches.label, 3, 0);
  g->addWidget(switches.box, 3, 1, 1, 2);
  g->addWidget(defaultLine, 4, 0, 1, 3);
  g->setColumnStretch(2, 1);

  connect(useMapi, &QCheckBox::clicked, this, [this] { OnUseMapi(); });
  connect(useClient, &QCheckBox::clicked, this, [this] { OnUseEmailClient(); });
  connect(viewDefault, &QPushButton::clicked, this, [this] { OnViewDefaultClient(); });
  connect(loadDefault, &QPushButton::clicked, this, [this] { OnLoadDefaultClient(); });
  return email;
}

// Action 1.
QWidget* CSetDlg::BuildActionsGroup() {
  auto* actions = new QGroupBox(ToQ(_("Actions")), this);
  actions->setObjectName(QStringLiteral("actionsGroup"));
  // TRANSLATORS: A1 is Action 1, the command the Action 1 button runs.
  const TextRow a1Command =
      MakeTextRow(_("A&1 Command"), IDC_SET_A1_COMMAND_LABEL, IDC_SET_A1_COMMAND, _("A1 Command"), actions);
  const TextRow a1Switches =
      MakeTextRow(_("A1 Swi&tches"), IDC_SET_A1_SWITCHES_LABEL, IDC_SET_A1_SWITCHES, _("A1 Switches"), actions);
  // TRANSLATORS: Process.Cmd is the name of a file; keep it as it is.
  auto* useProcessCmd = new QCheckBox(ToQ(_("Use &Process.Cmd,  Command (Batch) File")), actions);
  Bind(IDC_SET_USE_PROCESS_CMD, useProcessCmd);

  auto* g = new QGridLayout(actions);
  g->addWidget(a1Command.label, 0, 0);
  g->addWidget(a1Command.box, 0, 1);
  g->addWidget(a1Switches.label, 1, 0);
  g->addWidget(a1Switches.box, 1, 1);
  g->addWidget(useProcessCmd, 2, 0, 1, 2);
  g->setColumnStretch(1, 1);
  connect(useProcessCmd, &QCheckBox::clicked, this, [this] { OnUseProcessCmd(); });
  return actions;
}

void CSetDlg::BuildUi() {
  // TRANSLATORS: The [ 4 ] numbers the program's windows; keep it.
  setWindowTitle(ToQ(_("[ 4 ]  Settings")));
  setSizeGripEnabled(true);

  auto* ok = new QPushButton(ToQ(_("&OK")), this);
  ok->setDefault(true);
  Bind(IDC_SET_OK, ok);
  auto* cancel = MakeButton(_("&Cancel"), this);
  Bind(IDC_SET_CANCEL, cancel);
  auto* miniHelp = MakeButton(_("&MiniHelp"), this);
  Bind(IDC_SET_MINIHELP, miniHelp);
  // TRANSLATORS: NOTEPAD.Exe names the desktop's text editor, which shows the
  // help files instead of the Text Browser.
  auto* useNotepad = new QCheckBox(ToQ(_("Use &NOTEPAD.Exe For MiniHelp")), this);
  Bind(IDC_SET_USE_NOTEPAD, useNotepad);
  auto* useSimple = new QCheckBox(ToQ(_("Use The &Simple Window")), this);
  useSimple->setToolTip(ToQ(_("VexoSafe Opens In The Simple Window: Drop A File, Type The Key, Press Enter")));
  Bind(IDC_SET_USE_SIMPLE_WINDOW, useSimple);
  auto* boxes = new QVBoxLayout;
  boxes->addWidget(useNotepad);
  boxes->addWidget(useSimple);
  boxes->addStretch(1);
  QWidget* email = BuildEmailGroup();
  QWidget* actions = BuildActionsGroup();

  auto* right = new QVBoxLayout;
  right->addWidget(miniHelp);
  right->addWidget(ok);
  right->addWidget(cancel);

  // The check box beside the buttons, the two groups under them; room the
  // window gains goes below everything, never between the rows.
  auto* top = new QGridLayout(this);
  top->addLayout(boxes, 0, 0);
  top->addLayout(right, 0, 1);
  top->addWidget(email, 1, 0, 1, 2);
  top->addWidget(actions, 2, 0, 1, 2);
  top->setColumnStretch(0, 1);
  top->setRowStretch(3, 1);
  resize(sizeHint().expandedTo(QSize(640, 0)));

  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(miniHelp, &QPushButton::clicked, this, [this] { OnMiniHelp(); });
  connect(useNotepad, &QCheckBox::clicked, this, [this] { OnUseNotepad(); });
  connect(useSimple, &QCheckBox::clicked, this, [this] { OnUseSimpleWindow(); });
}

void CSetDlg::DoDataExchange(DataExchange& dx) {
  DDX_Check(dx, ControlAs<QCheckBox>(IDC_SET_USE_NOTEPAD), m_useNotepad);
  DDX_Check(dx, ControlAs<QCheckBox>(IDC_SET_USE_SIMPLE_WINDOW), m_useSimpleWindow);
  DDX_Check(dx, ControlAs<QCheckBox>(IDC_SET_USE_MAPI), m_useMapi);
  DDX_Check(dx, ControlAs<QCheckBox>(IDC_SET_USE_EMAIL_CLIENT), m_useEmailClient);
  DDX_Text(dx, ControlAs<QLabel>(IDC_SET_DEFAULT_CLIENT_LINE), m_defaultClient);
  DDX_Text(dx, ControlAs<QLineEdit>(IDC_SET_EMAIL_SWITCHES), m_switches);
  DDX_Text(dx, ControlAs<QLineEdit>(IDC_SET_EMAIL_COMMAND), m_command);
  DDX_Text(dx, ControlAs<QLineEdit>(IDC_SET_A1_COMMAND), m_a1Command);
  DDX_Text(dx, ControlAs<QLineEdit>(IDC_SET_A1_SWITCHES), m_a1Switches);
  DDX_Check(dx, ControlAs<QCheckBox>(IDC_SET_USE_PROCESS_CMD), m_useProcessCmd);
}

bool CSetDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_useNotepad = state_.use_notepad == 1 ? 1 : 0;
  m_useSimpleWindow = state_.use_simple_window == 1 ? 1 : 0;
  m_useMapi = state_.email_pref == 0 ? 1 : 0;
  m_useEmailClient = 1 - m_useMapi;
  // The e-mail client texts live only in their files: read afresh.
  const EmailClientPair client = ReadEmailClientPair(state_);
  m_command = client.base.str();
  m_switches = client.switches.str();
  m_a1Command = state_.a1_cmd_base.str();
  m_a1Switches = state_.a1_cmd_switches.str();
  // Only 1 selects the batch file; any other value runs Action 1 directly.
  m_useProcessCmd = state_.process_cmd_pref == 1 ? 1 : 0;
  // m_defaultClient is left as the last showing left it.
  UpdateData(false);
  return true;
}

void CSetDlg::OnOK() {
  UpdateData(true);
  SaveText(state_, TextSetting::kAlternateEmailCmdBase, m_command);
  SaveText(state_, TextSetting::kAlternateEmailCmdSwitches, m_switches);
  SaveText(state_, TextSetting::kA1CmdBase, m_a1Command);
  SaveText(state_, TextSetting::kA1CmdSwitches, m_a1Switches);
  EndDialog(QDialog::Accepted);
}

// The Text Browser for MiniHelp04.txt is not part of this dialog yet.
CSetDlg::~CSetDlg() = default;

void CSetDlg::OnMiniHelp() { RunMiniHelp(state_, prompt_, *m_textBrowser, "MiniHelp04.txt"); }

void CSetDlg::OnUseNotepad() {
  UpdateData(true);
  SetFlag(state_, Flag::kUseNotepad, m_useNotepad != 0);
}

void CSetDlg::OnUseSimpleWindow() {
  UpdateData(true);
  SetFlag(state_, Flag::kUseSimpleWindow, m_useSimpleWindow != 0);
}

void CSetDlg::OnUseMapi() {
  UpdateData(true);
  const bool mapi = m_useMapi != 0;
  SetFlag(state_, Flag::kEmailPref, !mapi);
  m_useEmailClient = mapi ? 0 : 1;
  UpdateData(false);
}

void CSetDlg::OnUseEmailClient() {
  UpdateData(true);
  const bool client = m_useEmailClient != 0;
  SetFlag(state_, Flag::kEmailPref, client);
  m_useMapi = client ? 0 : 1;
  UpdateData(false);
}

void CSetDlg::OnUseProcessCmd() {
  UpdateData(true);
  SetFlag(state_, Flag::kProcessCmdPref, m_useProcessCmd != 0);
}

void CSetDlg::OnViewDefaultClient() {
  // No transfer first: the boxes get the values the dialog holds.
  ViewDefaultClient(state_);
  m_defaultClient = state_.default_client_cmd.str();
  UpdateData(false);
}

void CSetDlg::OnLoadDefaultClient() {
  OnViewDefaultClient();
  const auto client = LoadDefaultClient(state_, prompt_);
  if (!client) return;
  m_command = client->command;
  m_switches = client->switches;
  UpdateData(false);
}

}  // namespace vexo
