#include "ui/TarnelDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/PumpThread.h"
#include "app/CommandLineFile.h"
#include "app/Help.h"
#include "app/KeyHandlers.h"
#include "ui/ActionDlg.h"
#include "ui/Key.h"
#include "ui/MinihelpDlg.h"
#include "ui/SetDlg.h"
#include "base/TextHelpers.h"

namespace vexo {

namespace {

QPushButton* MakeButton(const char* text, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setAutoDefault(false);
  return b;
}

QPixmap DrawIcon(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size / 64.0;
  // Shackle.
  QPen pen(QColor(0x45, 0x4f, 0x5c), 7 * s, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(18 * s, 6 * s, 28 * s, 32 * s), 0, 180 * 16);
  p.drawLine(QPointF(18 * s, 22 * s), QPointF(18 * s, 30 * s));
  p.drawLine(QPointF(46 * s, 22 * s), QPointF(46 * s, 30 * s));
  // Body.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1f, 0x6f, 0xb2));
  p.drawRoundedRect(QRectF(10 * s, 28 * s, 44 * s, 32 * s), 6 * s, 6 * s);
  // Keyhole.
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(32 * s, 40 * s), 5 * s, 5 * s);
  QPainterPath slot;
  slot.addRect(QRectF(30 * s, 42 * s, 4 * s, 10 * s));
  p.drawPath(slot);
  return pm;
}

}  // namespace

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(DrawIcon(size));
  return icon;
}

// ---------------------------------------------------------------- About box

CAboutDlg::CAboutDlg(QWidget* parent) : CDialog(parent) {}

void CAboutDlg::BuildUi() {
  setWindowTitle(QStringLiteral("About VexoSafe"));
  setWindowIcon(AppIcon());
  auto* icon = new QLabel(this);
  icon->setPixmap(DrawIcon(48));
  auto* version = new QLabel(this);
  Bind(IDC_ABOUT_VERSION, version);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  Bind(1, ok);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });

  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(version, 1);
  row->addWidget(ok);
  setLayout(row);
  m_version = std::string("VexoSafe Version ") + kVersionText;
}

void CAboutDlg::DoDataExchange(DataExchange& dx) {
  DDX_Text(dx, ControlAs<QLabel>(IDC_ABOUT_VERSION), m_version);
}

// -------------------------------------------------------------- Main window

CTarnelDlg::CTarnelDlg(ProgramState& state, UserPrompt& prompt, FileChooser& chooser, ProcessInputs inputs,
                       QWidget* parent, const Clock* clock)
    : CDialog(parent),
      state_(state),
      prompt_(prompt),
      chooser_(chooser),
      inputs_(std::move(inputs)),
      clock_(clock ? *clock : system_clock_),
      m_keyDlg(std::make_unique<CKeyDlg>(state_, prompt_, clock_, this)),
      m_textBrowser(std::make_unique<CMinihelpDlg>(state_, this)),
      m_setDlg(std::make_unique<CSetDlg>(state_, prompt_, this)),
      m_actionDlg(std::make_unique<CActionDlg>(state_, prompt_, this)) {}

CTarnelDlg::~CTarnelDlg() { StopThreads(); }

void CTarnelDlg::StartThreads() {
  if (pump_) return;
  stopping_ = false;
  pump_ = std::make_unique<PumpThread>([this] { SendTick(); });
  worker_ = std::make_unique<WorkerThread>(state_, *this, clock_);
}

void CTarnelDlg::SendTick() {
  // The tick runs on the UI thread and the pump waits for it, so ticks never
  // overlap. stopping_ and ticks_in_flight_ are both sequentially consistent:
  // either StopThreads sees this tick in flight and keeps the UI thread's
  // events flowing until it is done, or this tick sees stopping_ and is not
  // sent at all.
  ++ticks_in_flight_;
  if (!stopping_)
    QMetaObject::invokeMethod(this, [this] { OnRequestTick(); }, Qt::BlockingQueuedConnection);
  --ticks_in_flight_;
}

void CTarnelDlg::StopThreads() {
  stopping_ = true;
  if (pump_) pump_->Stop();
  if (worker_) worker_->Stop();
  while (ticks_in_flight_ > 0) QApplication::processEvents(QEventLoop::AllEvents, 10);
  pump_.reset();
  worker_.reset();
}

void CTarnelDlg::OnRequestTick() {
  if (stopping_) return;
  vexo::OnRequestTick(state_, prompt_, *this);
  // A job just raised starts now rather than at the worker's next poll.
  if (worker_ && state_.job_code.load(std::memory_order_acquire) != kNoJob) worker_->Wake();
}

void CTarnelDlg::OnJobReport() {
  QMetaObject::invokeMethod(this, [this] { OnJobDone(); }, Qt::QueuedConnection);
}

void CTarnelDlg::OnJobDone() {
  if (stopping_) return;
  vexo::OnJobDone(state_, prompt_, *this);
}

void CTarnelDlg::ShowStatus(std::string_view text) {
  m_note.clear();
  m_status = std::string(text);
  UpdateData(false);
}

void CTarnelDlg::BuildUi() {
  setWindowTitle(QStringLiteral("[ 1 ]  VexoSafe"));
  setWindowIcon(AppIcon());
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  setSizeGripEnabled(true);

  // ORIGINAL side.
  auto* originalGroup = new QGroupBox(this);
  Bind(IDC_ORIGINAL_GROUP, originalGroup);
  auto* browseFile = MakeButton("&Browse For File", this);
  Bind(IDC_BROWSE_FILE, browseFile);
  auto* original = new QLineEdit(this);
  Bind(IDC_ORIGINAL, original, "ORIGINAL file");
  {
    auto* g = new QGridLayout(originalGroup);
    g->addWidget(browseFile, 0, 1);
    g->addWidget(original, 1, 0, 1, 2);
    g->setColumnStretch(0, 1);
  }

  // RESULTING side.
  auto* resultingGroup = new QGroupBox(this);
  Bind(IDC_RESULTING_GROUP, resultingGroup);
  auto* sameFolder = new QCheckBox(QStringLiteral("Use The Same Resulting Folder As The Last Time You Ran VexoSafe"), this);
  Bind(IDC_SAME_FOLDER, sameFolder);
  auto* browseFolder = MakeButton("Browse For &Folder", this);
  Bind(IDC_BROWSE_FOLDER, browseFolder);
  auto* resulting = new QLineEdit(this);
  Bind(IDC_RESULTING, resulting, "RESULTING file");
  {
    auto* g = new QGridLayout(resultingGroup);
    g->addWidget(sameFolder, 0, 0);
    g->addWidget(browseFolder, 0, 1);
    g->addWidget(resulting, 1, 0, 1, 2);
    g->setColumnStretch(0, 1);
  }

  // Commands under the two files.
  auto* note = new QLabel(this);
  Bind(IDC_NOTE, note);
  auto* actionEmail = MakeButton("Action/Email", this);
  Bind(IDC_ACTION_EMAIL, actionEmail);
  auto* runDecrypted = MakeButton("Run Decrypted File", this);
  Bind(IDC_RUN_DECRYPTED, runDecrypted);
  auto* info = MakeButton("&Info", this);
  Bind(IDC_INFO, info);
  auto* commands = new QHBoxLayout;
  commands->addWidget(note);
  commands->addStretch(1);
  commands->addWidget(actionEmail);
  commands->addWidget(runDecrypted);
  commands->addWidget(info);

  auto* status = new QLabel(this);
  Bind(IDC_STATUS, status, "Status");
  status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status->setMinimumWidth(200);

  // The column of buttons on the right.
  auto* miniHelp = MakeButton("Mini &Help", this);
  Bind(IDC_MINI_HELP, miniHelp);
  auto* masterHelp = MakeButton("&Master Help", this);
  Bind(IDC_MASTER_HELP, masterHelp);
  auto* settings = MakeButton("&Settings", this);
  Bind(IDC_SETTINGS, settings);
  auto* key = MakeButton("&Key", this);
  Bind(IDC_KEY, key);
  auto* now = MakeButton("", this);
  Bind(IDC_NOW, now);
  auto* mode = MakeButton("", this);
  Bind(IDC_MODE, mode);
  mode->setMinimumHeight(mode->fontMetrics().lineSpacing() * 4 + 12);
  auto* quit = new QPushButton(QStringLiteral("&Quit Program"), this);
  quit->setDefault(true);
  Bind(IDC_QUIT, quit);

  auto* right = new QVBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(miniHelp), static_cast<QWidget*>(masterHelp),
                     static_cast<QWidget*>(settings), static_cast<QWidget*>(key), static_cast<QWidget*>(now)})
    right->addWidget(w);
  right->addWidget(mode);
  right->addStretch(1);
  right->addWidget(quit);

  auto* left = new QVBoxLayout;
  left->addWidget(originalGroup);
  left->addWidget(resultingGroup);
  left->addLayout(commands);
  left->addStretch(1);

  auto* top = new QGridLayout(this);
  top->addLayout(left, 0, 0);
  top->addLayout(right, 0, 1);
  top->addWidget(status, 1, 0, 1, 2);
  top->setColumnStretch(0, 1);
  resize(sizeHint().expandedTo(QSize(640, 0)));

  // The About item lives in the window's context menu.
  auto* about = new QAction(QStringLiteral("&About Tarnel..."), this);
  about->setObjectName(QStringLiteral("aboutAction"));
  connect(about, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  connect(browseFile, &QPushButton::clicked, this, [this] { OnBrowseForFile(); });
  connect(now, &QPushButton::clicked, this, [this] { OnEncryptDecryptNow(); });
  connect(key, &QPushButton::clicked, this, [this] { OnKey(); });
  connect(mode, &QPushButton::clicked, this, [this] { OnModeToggle(); });
  connect(miniHelp, &QPushButton::clicked, this, [this] { OnMiniHelp(); });
  connect(browseFolder, &QPushButton::clicked, this, [this] { OnBrowseForFolder(); });
  connect(sameFolder, &QCheckBox::clicked, this, [this] { OnSameFolder(); });
  connect(original, &QLineEdit::textEdited, this, [this] { OnChangeOriginal(); });
  connect(resulting, &QLineEdit::textEdited, this, [this] { OnChangeResulting(); });
  connect(settings, &QPushButton::clicked, this, [this] { OnSettings(); });
  connect(info, &QPushButton::clicked, this, [this] { OnInfo(); });
  connect(masterHelp, &QPushButton::clicked, this, [this] { OnMasterHelp(); });
  connect(runDecrypted, &QPushButton::clicked, this, [this] { OnRunDecryptedFile(); });
  connect(actionEmail, &QPushButton::clicked, this, [this] { OnActionEmail(); });
  connect(quit, &QPushButton::clicked, this, [this] { OnOK(); });
}

void CTarnelDlg::DoDataExchange(DataExchange& dx) {
  DDX_Text(dx, ControlAs<QLineEdit>(IDC_ORIGINAL), m_original);
  DDX_Text(dx, ControlAs<QLineEdit>(IDC_RESULTING), m_resulting);
  DDX_Check(dx, ControlAs<QCheckBox>(IDC_SAME_FOLDER), m_sameFolder);
  DDX_Text(dx, ControlAs<QLabel>(IDC_NOTE), m_note);
  DDX_Text(dx, ControlAs<QLabel>(IDC_STATUS), m_status);
}

bool CTarnelDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  KeysFolderCheck keys_check;
  const int master_key = StartUpCore(state_, inputs_, &keys_check);
  if (master_key < 0)
    prompt_.MessageBox(kMasterKeyRefusedText, kMasterKeyRefusedCaption, BoxStyle::kOkExclamation);
  const KeysFolderNotice keys_notice = TellKeysFolder(keys_check);
  if (!keys_notice.caption.empty())
    prompt_.MessageBox(keys_notice.text, keys_notice.caption, BoxStyle::kOkExclamation);
  const std::string engine_refusal = SelectCipherEngine(inputs_);
  if (!engine_refusal.empty())
    prompt_.MessageBox(engine_refusal, kCipherEngineRefusedCaption, BoxStyle::kOkExclamation);
  // A file named on the command line opens in decrypt mode.
  if (!state_.file_to_decrypt.empty()) state_.mode = kDecryptMode;
  SetModeTexts(state_.mode);
  SetDlgItemText(IDC_MODE, " Select\r\nEncrypt\r\n   OR\r\nDecrypt");
  m_sameFolder = 0;
  UpdateData(false);
  LoadCommandLineFile(state_, prompt_, *this);
  StartThreads();
  // The Key dialog loads the file's key by its nickname and closes by itself.
  if (state_.auto_key_load == 1) m_keyDlg->DoModal();
  return true;
}

void CTarnelDlg::SetModeTexts(int mode) {
  const bool encrypt = mode == kEncryptMode;
  SetDlgItemText(IDC_NOW, encrypt ? "Encrypt Now" : "Decrypt Now");
  SetDlgItemText(IDC_ORIGINAL_GROUP,
                 encrypt ? "ORIGINAL File To Be Encrypted" : "ORIGINAL Encrypted File To Be Decrypted");
  SetDlgItemText(IDC_RESULTING_GROUP,
                 encrypt ? "RESULTING File After Encryption" : "RESULTING File Name After Decryption");
}

void CTarnelDlg::OnSysCommand(int id) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about(this);
    about.DoModal();
  }
}

void CTarnelDlg::OnEncryptDecryptNow() { vexo::OnEncryptDecryptNow(state_); }

void CTarnelDlg::OnModeToggle() { vexo::OnModeToggle(state_, *this); }

void CTarnelDlg::OnKey() { m_keyDlg->DoModal(); }

void CTarnelDlg::OnSettings() { m_setDlg->DoModal(); }
void CTarnelDlg::OnMiniHelp() { RunMiniHelp(state_, prompt_, *m_textBrowser, "MiniHelp01.txt"); }
void CTarnelDlg::OnMasterHelp() { ShowMasterHelp(state_); }
void CTarnelDlg::OnInfo() { RunInfoReport(state_, *m_textBrowser); }
void CTarnelDlg::OnBrowseForFile() { vexo::OnBrowseForFile(state_, prompt_, chooser_, *this); }
void CTarnelDlg::OnBrowseForFolder() { vexo::OnBrowseForFolder(state_, prompt_, chooser_, *this); }
void CTarnelDlg::OnSameFolder() { vexo::OnSameFolder(state_, prompt_, *this); }
void CTarnelDlg::OnChangeOriginal() { vexo::OnChangeOriginal(state_, prompt_, *this); }
void CTarnelDlg::OnChangeResulting() { vexo::OnChangeResulting(state_, *this); }
void CTarnelDlg::OnRunDecryptedFile() { vexo::OnRunDecryptedFile(state_, prompt_); }
void CTarnelDlg::OnActionEmail() { m_actionDlg->DoModal(); }

}  // namespace vexo
