#include "ui/TarnelDlg.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "app/PumpThread.h"
#include "app/CommandLineFile.h"
#include "app/Help.h"
#include "app/JobReport.h"
#include "app/KeyHandlers.h"
#include "app/WindowLines.h"
#include "app/WorkerThread.h"
#include "base/FileHelpers.h"
#include "ui/Desktop.h"
#include "ui/ActionDlg.h"
#include "ui/Key.h"
#include "ui/MinihelpDlg.h"
#include "ui/SetDlg.h"
#include "base/TextHelpers.h"

namespace vexo {

namespace {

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
  setWindowTitle(ToQ(_("About VexoSafe")));
  setWindowIcon(AppIcon());
  auto* icon = new QLabel(this);
  icon->setPixmap(DrawIcon(48));
  // TRANSLATORS: What screen readers say of the program's icon, a padlock.
  icon->setAccessibleName(ToQ(_("VexoSafe Padlock")));
  auto* version = new QLabel(this);
  Bind(IDC_ABOUT_VERSION, version);
  // TRANSLATORS: The letter after & is pressed with Alt; OK is the only
  // button of the About box.
  auto* ok = new QPushButton(ToQ(_("&OK")), this);
  ok->setDefault(true);
  Bind(1, ok);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });

  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(version, 1);
  row->addWidget(ok);
  setLayout(row);
  // TRANSLATORS: %s is the version number, such as 1.1.0.1.
  m_version = Fill(_("VexoSafe Version %s"), {kVersionText});
}

void CAboutDlg::DoDataExchange(DataExchange& dx) {
  DDX_Text(dx, ControlAs<QLabel>(IDC_ABOUT_VERSION), m_version);
}

// ----------------------------------------------------------------- Start-up

void RunWindowStartUp(ProgramState& state, const ProcessInputs& inputs, UserPrompt& prompt) {
  StartUpChecks checks;
  // A refused base folder is told, and the window goes on with nothing saved.
  std::vector<StartUpNotice> notices = StartUpNotices(StartUpCore(state, inputs, &checks), checks);
  if (std::optional<StartUpNotice> engine = EngineNotice(inputs)) notices.push_back(std::move(*engine));
  for (const StartUpNotice& notice : notices)
    prompt.MessageBox(notice.text, notice.caption, BoxStyle::kOkExclamation);
}

// -------------------------------------------------------------- Main window

CTarnelDlg::CTarnelDlg(ProgramState& state, UserPrompt& prompt, FileChooser& chooser, ProcessInputs inputs,
                       QWidget* parent, const Clock* clock, const JobIo* io)
    : CDialog(parent),
      state_(state),
      prompt_(prompt),
      chooser_(chooser),
      inputs_(std::move(inputs)),
      clock_(clock ? *clock : system_clock_),
      io_(io ? *io : BulkJobIo()),
      m_keyDlg(std::make_unique<CKeyDlg>(state_, prompt_, clock_, this)),
      m_textBrowser(std::make_unique<CMinihelpDlg>(state_, this)),
      m_setDlg(std::make_unique<CSetDlg>(state_, prompt_, this)),
      m_actionDlg(std::make_unique<CActionDlg>(state_, prompt_, this)) {}

CTarnelDlg::~CTarnelDlg() {
  // The field loses its focus as the widgets go; by then this window is no
  // longer one to tell.
  if (QWidget* original = Control(IDC_ORIGINAL)) original->disconnect(this);
  StopThreads();
}

void CTarnelDlg::StartThreads() {
  if (pump_) return;
  stopping_ = false;
  pump_ = std::make_unique<PumpThread>([this] { SendTick(); });
  worker_ = std::make_unique<WorkerThread>(state_, *this, clock_, WorkerThread::kPollInterval, io_);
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
  if (batch_) batch_->StopFeeding();
  if (pump_) pump_->Stop();
  if (worker_) worker_->Stop();
  while (ticks_in_flight_ > 0) QApplication::processEvents(QEventLoop::AllEvents, 10);
  pump_.reset();
  worker_.reset();
}

bool CTarnelDlg::JobBusy() const { return vexo::JobBusy(state_); }

void CTarnelDlg::OnRequestTick() {
  if (stopping_) return;
  ++ticks_taken_;
  // A box the tick shows keeps it on the stack until the box closes.
  ++tick_depth_;
  const auto tick_ended = qScopeGuard([this] { --tick_depth_; });
  Refusal refusal;
  const RequestOutcome outcome = vexo::OnRequestTick(state_, prompt_, *this, &refusal);
  if (outcome == RequestOutcome::kJobRaised) {
    job_clock_.start();
    // A job just raised starts now rather than at the worker's next poll.
    if (worker_) worker_->Wake();
  }
  UpdateJobControls(false);
  ShowKeyInForce();
  // The user kept the existing RESULTING file: the next thing is a new name.
  if (outcome == RequestOutcome::kRefused && refusal.declined && refusal.id == PromptId::kReplaceOutput)
    if (QWidget* resulting = Control(IDC_RESULTING)) resulting->setFocus();
}

void CTarnelDlg::OnJobReport() {
  // The end's report is the one sent after job_running came down.
  const bool final = !state_.job_running.load(std::memory_order_acquire);
  QMetaObject::invokeMethod(this, [this, final] { OnJobDone(final); }, Qt::QueuedConnection);
}

void CTarnelDlg::OnBatchReports() {
  QMetaObject::invokeMethod(this, [this] { TakeBatchReports(); }, Qt::QueuedConnection);
}

// The batch's reports, in the order its jobs ran: each is the window's
// last job now, noted for the summary; its failure is named there.
void CTarnelDlg::TakeBatchReports() {
  if (stopping_ || !batch_) return;
  WindowBatch::Taken taken = batch_->TakeReports();
  if (taken.last_status) ShowStatus(*taken.last_status);
  if (taken.ended) EndBatch(std::move(taken.summary));
}

void CTarnelDlg::EndBatch(std::string summary) {
  batch_.reset();
  UpdateJobControls(true);
  ShowResult(false);
  UpdateLock();
  prompt_.MessageBox(summary, Tr(kQueueSummaryCaption), BoxStyle::kOk);
}

void CTarnelDlg::OnJobDone(bool final) {
  if (stopping_) return;
  if (batch_) {
    // A job of the batch: its report comes with the batch's; the bar goes on.
    if (final) batch_->OnJobEnded();
    UpdateJobControls(final);
    return;
  }
  UpdateJobControls(final);
  vexo::OnJobDone(state_, prompt_, *this);
  if (!final) return;
  ShowResult(false);
  // The outcome is read out by screen readers as it appears, with what the
  // result area says about it.
  if (QWidget* status = Control(IDC_STATUS)) {
    std::string told = m_status;
    for (int id : {IDC_RESULT, IDC_RESULT_NOTE})
      if (auto* l = ControlAs<QLabel>(id); l && !l->text().isEmpty()) {
        // TRANSLATORS: Two things said one after the other to screen-reader
        // users: the status line (%1$s), then a line under it (%2$s).
        told = Fill(_("%1$s. %2$s"), {told, l->text().toStdString()});
      }
    status->setAccessibleDescription(ToQ(told));
    QAccessibleEvent alert(status, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
  }
}

namespace {

// A label that shows a value: screen readers read its name, so the name
// carries the value ("Last RESULTING File: notes.txt.vxo (1.2 KB)"), or is
// the value when the caller knows that already says what it is ("Key In
// Force: ..."). `name` is the marked English name.
void ShowValue(QLabel* label, const char* name, const QString& value, bool value_names_itself = false) {
  label->setText(value);
  const std::string_view what = Tr(name);
  if (value.isEmpty()) {
    label->setAccessibleName(ToQ(what));
  } else if (value_names_itself) {
    label->setAccessibleName(value);
  } else {
    // TRANSLATORS: What screen readers say of a label that shows a value:
    // the label's name (%1$s), then the value (%2$s).
    label->setAccessibleName(ToQ(Fill(_("%1$s: %2$s"), {what, value.toStdString()})));
  }
}

}  // namespace

void CTarnelDlg::UpdateJobControls(bool final) {
  auto* bar = ControlAs<QProgressBar>(IDC_PROGRESS);
  auto* rate = ControlAs<QLabel>(IDC_PROGRESS_TEXT);
  auto* cancel = Control(IDC_CANCEL_JOB);
  if (!bar || !rate || !cancel) return;
  const bool job_running = JobBusy() && !final;
  const bool busy = job_running || batch_;
  cancel->setEnabled(busy);
  UpdateLock();
  const JobReport report = state_.TakeReportCopy();
  if (busy) {
    if (!job_shown_running_) {
      job_shown_running_ = true;
      if (!job_clock_.isValid()) job_clock_.start();
      bar->setValue(0);
      bar->setTextVisible(true);
      ShowResult(true);
    }
    if (batch_) {
      bar->setValue(batch_->Percent(report, job_running));
      ShowValue(rate, kRateName, ToQ(batch_->ProgressText(report, job_running)));
      return;
    }
    bar->setValue(ProgressPercent(report.bytes_done, report.bytes_total));
    const double seconds = static_cast<double>(job_clock_.elapsed()) / 1000.0;
    ShowValue(rate, kRateName, ToQ(ProgressRateText(report.bytes_done, report.bytes_total, seconds)));
    return;
  }
  if (!job_shown_running_) return;
  job_shown_running_ = false;
  job_clock_.invalidate();
  // An idle bar is empty and shows no share: the result area tells the rest.
  bar->setValue(0);
  bar->setTextVisible(false);
  ShowValue(rate, kRateName, QString());
}

bool CTarnelDlg::Locked() const { return JobBusy() || batch_ != nullptr; }



void CTarnelDlg::UpdateLock() {
  const bool open = !Locked();
  // Encrypt Now / Decrypt Now too: Cancel is the way to stop a job.
  for (int id : {IDC_MODE, IDC_BROWSE_FILE, IDC_BROWSE_FOLDER, IDC_ORIGINAL, IDC_RESULTING, IDC_SAME_FOLDER,
                 IDC_KEY, IDC_SETTINGS, IDC_ACTION_EMAIL, IDC_RUN_DECRYPTED, IDC_NOW})
    if (QWidget* w = Control(id)) w->setEnabled(open);
  // A box that only said a job was running, or asked whether to stop it,
  // has nothing left to say once it has ended.
  if (open) vexo::CloseBoxesAboutTheJob();
}

void CTarnelDlg::ShowResult(bool running) {
  auto* result = ControlAs<QLabel>(IDC_RESULT);
  auto* note = ControlAs<QLabel>(IDC_RESULT_NOTE);
  QWidget* show = Control(IDC_SHOW_IN_FOLDER);
  if (!result || !note || !show) return;
  const JobReport report = state_.TakeReportCopy();
  const std::string line = running ? std::string() : ResultLine(report);
  ShowValue(result, kResultName, ToQ(line));
  show->setEnabled(!line.empty());
  const bool unchecked = !running && report.key_unchecked && report.last_result == JobResult::kOk;
  ShowValue(note, kResultNoteName, unchecked ? ToQ(Tr(kKeyUncheckedNote)) : QString());
  note->setVisible(unchecked);
}

void CTarnelDlg::ShowKeyInForce() {
  // With a key in force the line reads "Key In Force: ..." and is its own
  // name; "No Key In Force" is read after the name.
  if (auto* line = ControlAs<QLabel>(IDC_KEY_IN_FORCE))
    ShowValue(line, kKeyInForceName, ToQ(m_keyDlg->KeyInForce()), !state_.key_text.empty());
}

void CTarnelDlg::ShowStatus(std::string_view text) {
  m_note.clear();
  m_status = std::string(text);
  UpdateData(false);
  // Screen readers read the line by its description.
  if (QWidget* status = Control(IDC_STATUS)) status->setAccessibleDescription(ToQ(m_status));
}

// The builders below create the controls in the order the keyboard visits
// them.
QWidget* CTarnelDlg::BuildOriginalGroup() {
  auto* group = new QGroupBox(this);
  Bind(IDC_ORIGINAL_GROUP, group);
  // TRANSLATORS: The letter after & is pressed with Alt; it must differ from
  // every other & letter of the main window (its buttons, the Use The Same
  // Resulting Folder box and Select Encrypt OR Decrypt).
  auto* browseFile = MakeButton(_("&Browse For File"), this);
  Bind(IDC_BROWSE_FILE, browseFile);
  auto* original = new QLineEdit(this);
  original->setAcceptDrops(false);
  original->setPlaceholderText(ToQ(Tr(kOriginalFieldPlaceholder)));
  // TRANSLATORS: ORIGINAL is the file a job reads, RESULTING the one it
  // writes; the window writes both words in capitals.
  Bind(IDC_ORIGINAL, original, _("ORIGINAL file"));
  auto* g = new QGridLayout(group);
  g->addWidget(browseFile, 0, 1);
  g->addWidget(original, 1, 0, 1, 2);
  g->setColumnStretch(0, 1);
  connect(browseFile, &QPushButton::clicked, this, [this] { OnBrowseForFile(); });
  connect(original, &QLineEdit::textEdited, this, [this] { OnChangeOriginal(); });
  connect(original, &QLineEdit::editingFinished, this, [this] { OnOriginalEditingFinished(); });
  return group;
}

void CTarnelDlg::PlaceBrowseButtons(bool beside) {
  struct Row {
    int group, button, field;
  };
  for (const Row& row : {Row{IDC_ORIGINAL_GROUP, IDC_BROWSE_FILE, IDC_ORIGINAL},
                         Row{IDC_RESULTING_GROUP, IDC_BROWSE_FOLDER, IDC_RESULTING}}) {
    QWidget* group = Control(row.group);
    QWidget* button = Control(row.button);
    QWidget* field = Control(row.field);
    auto* grid = group ? qobject_cast<QGridLayout*>(group->layout()) : nullptr;
    if (!grid || !button || !field) continue;
    grid->removeWidget(button);
    grid->removeWidget(field);
    if (beside) {
      grid->addWidget(field, 1, 0);
      grid->addWidget(button, 1, 1);
    } else {
      grid->addWidget(button, 0, 1);
      grid->addWidget(field, 1, 0, 1, 2);
    }
    // The window's layout keeps the group's old size until told.
    group->updateGeometry();
  }
}

QWidget* CTarnelDlg::BuildResultingGroup() {
  auto* group = new QGroupBox(this);
  Bind(IDC_RESULTING_GROUP, group);
  auto* sameFolder =
      new QCheckBox(ToQ(_("&Use The Same Resulting Folder As The Last Time You Ran VexoSafe")), this);
  Bind(IDC_SAME_FOLDER, sameFolder);
  auto* browseFolder = MakeButton(_("Browse For &Folder"), this);
  Bind(IDC_BROWSE_FOLDER, browseFolder);
  auto* resulting = new QLineEdit(this);
  resulting->setAcceptDrops(false);
  Bind(IDC_RESULTING, resulting, _("RESULTING file"));
  // The long box under the field, so that it sets no width of its own
  // beside the button.
  auto* g = new QGridLayout(group);
  g->addWidget(browseFolder, 0, 1);
  g->addWidget(resulting, 1, 0, 1, 2);
  g->addWidget(sameFolder, 2, 0, 1, 2);
  g->setColumnStretch(0, 1);
  connect(browseFolder, &QPushButton::clicked, this, [this] { OnBrowseForFolder(); });
  connect(sameFolder, &QCheckBox::clicked, this, [this] { OnSameFolder(); });
  connect(resulting, &QLineEdit::textEdited, this, [this] { OnChangeResulting(); });
  return group;
}

// The running job: share done, speed and time left, and a way to stop it.
QLayout* CTarnelDlg::BuildJobRow() {
  auto* progress = new QProgressBar(this);
  progress->setRange(0, 100);
  progress->setValue(0);
  progress->setTextVisible(false);
  // TRANSLATORS: The share done shown on the progress bar: %p is the number,
  // the % after it the percent sign.
  // xgettext:no-c-format
  progress->setFormat(ToQ(_("%p%")));
  Bind(IDC_PROGRESS, progress, _("Job Progress"));
  auto* rate = new QLabel(this);
  // Room for a long speed and time left, in the words the line itself will
  // use: 888.8 MB/s with about 88 minutes to go.
  constexpr std::int64_t kSampleRate = 888'800'000;
  const std::string sample = ProgressRateText(kSampleRate, kSampleRate * (1 + 88 * 60), 1.0);
  rate->setMinimumWidth(rate->fontMetrics().horizontalAdvance(ToQ(sample)));
  Bind(IDC_PROGRESS_TEXT, rate, Tr(kRateName));
  auto* cancelJob = MakeButton(_("&Cancel"), this);
  cancelJob->setEnabled(false);
  cancelJob->setAccessibleDescription(ToQ(_("Stops The Running Job; Its Unfinished File Is Removed")));
  Bind(IDC_CANCEL_JOB, cancelJob);
  auto* row = new QHBoxLayout;
  row->addWidget(progress, 1);
  row->addWidget(rate);
  row->addWidget(cancelJob);
  connect(cancelJob, &QPushButton::clicked, this, [this] { OnCancelJob(); });
  return row;
}

// What the last job wrote, with the way to its folder, and the note on a
// key that could not be checked.
QLayout* CTarnelDlg::BuildResultRow() {
  auto* result = new QLabel(this);
  result->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Bind(IDC_RESULT, result, Tr(kResultName));
  auto* show = MakeButton(_("Sh&ow In Folder"), this);
  show->setEnabled(false);
  Bind(IDC_SHOW_IN_FOLDER, show);
  auto* note = new QLabel(this);
  note->setWordWrap(true);
  note->hide();
  Bind(IDC_RESULT_NOTE, note, Tr(kResultNoteName));
  auto* grid = new QGridLayout;
  grid->addWidget(result, 0, 0);
  grid->addWidget(show, 0, 1);
  grid->addWidget(note, 1, 0, 1, 2);
  grid->setColumnStretch(0, 1);
  connect(show, &QPushButton::clicked, this, [this] { OnShowInFolder(); });
  return grid;
}

// Commands under the two files. The note line is always empty: it takes
// no room and is no stop for screen readers.
QLayout* CTarnelDlg::BuildCommandRow() {
  auto* note = new QLabel(this);
  note->hide();
  Bind(IDC_NOTE, note);
  auto* actionEmail = MakeButton(_("Ac&tion/Email"), this);
  Bind(IDC_ACTION_EMAIL, actionEmail);
  auto* runDecrypted = MakeButton(_("&Run Decrypted File"), this);
  Bind(IDC_RUN_DECRYPTED, runDecrypted);
  auto* info = MakeButton(_("&Info"), this);
  Bind(IDC_INFO, info);
  auto* aboutButton = MakeButton(_("&About VexoSafe..."), this);
  Bind(IDC_ABOUT, aboutButton);
  auto* row = new QHBoxLayout;
  row->addWidget(note);
  row->addWidget(actionEmail);
  row->addWidget(runDecrypted);
  row->addWidget(info);
  row->addStretch(1);
  row->addWidget(aboutButton);
  connect(actionEmail, &QPushButton::clicked, this, [this] { OnActionEmail(); });
  connect(runDecrypted, &QPushButton::clicked, this, [this] { OnRunDecryptedFile(); });
  connect(info, &QPushButton::clicked, this, [this] { OnInfo(); });
  connect(aboutButton, &QPushButton::clicked, this, [this] { OnAbout(); });
  return row;
}

// The status line: read-only text that screen readers can read and
// keyboard users can reach and select.
QWidget* CTarnelDlg::BuildStatusLine() {
  auto* status = new QLineEdit(this);
  status->setReadOnly(true);
  status->setFrame(false);
  status->setAcceptDrops(false);
  status->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  Bind(IDC_STATUS, status, _("Status"));
  status->setMinimumWidth(200);
  return status;
}

// The column of buttons on the right.
QLayout* CTarnelDlg::BuildButtonColumn() {
  auto* miniHelp = MakeButton(_("Mini &Help"), this);
  Bind(IDC_MINI_HELP, miniHelp);
  auto* masterHelp = MakeButton(_("&Master Help"), this);
  Bind(IDC_MASTER_HELP, masterHelp);
  auto* settings = MakeButton(_("&Settings"), this);
  Bind(IDC_SETTINGS, settings);
  auto* key = MakeButton(_("&Key"), this);
  Bind(IDC_KEY, key);
  auto* now = MakeButton("", this);
  Bind(IDC_NOW, now);
  auto* mode = MakeButton("", this);
  Bind(IDC_MODE, mode);
  mode->setMinimumHeight(mode->fontMetrics().lineSpacing() * 4 + 12);
  // Quit is no default button: Enter in a field never ends the program.
  auto* quit = MakeButton(_("&Quit Program"), this);
  Bind(IDC_QUIT, quit);

  buttons_ = new QGridLayout;

  connect(miniHelp, &QPushButton::clicked, this, [this] { OnMiniHelp(); });
  connect(masterHelp, &QPushButton::clicked, this, [this] { OnMasterHelp(); });
  connect(settings, &QPushButton::clicked, this, [this] { OnSettings(); });
  connect(key, &QPushButton::clicked, this, [this] { OnKey(); });
  connect(now, &QPushButton::clicked, this, [this] { OnEncryptDecryptNow(); });
  connect(mode, &QPushButton::clicked, this, [this] { OnModeToggle(); });
  connect(quit, &QPushButton::clicked, this, [this] { OnOK(); });
  return buttons_;
}

// The buttons as a column beside the files, or, on a screen too narrow for
// that, in rows under them. Quit comes last either way.
void CTarnelDlg::PlaceButtons(bool below) {
  const int ids[] = {IDC_MINI_HELP, IDC_MASTER_HELP, IDC_SETTINGS, IDC_KEY, IDC_NOW, IDC_MODE, IDC_QUIT};
  for (int id : ids) buttons_->removeWidget(Control(id));
  if (below) {
    // Two rows, the tall mode button across both at the end.
    const int rows[][3] = {{IDC_MINI_HELP, IDC_MASTER_HELP, IDC_SETTINGS}, {IDC_KEY, IDC_NOW, IDC_QUIT}};
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) buttons_->addWidget(Control(rows[r][c]), r, c);
    buttons_->addWidget(Control(IDC_MODE), 0, 3, 2, 1);
  } else {
    // Rows 0 to 5, then the stretch of row 6 above Quit.
    int row = 0;
    for (int id : ids) buttons_->addWidget(Control(id), id == IDC_QUIT ? 7 : row++, 0);
  }
  buttons_->setRowStretch(6, below ? 0 : 1);
  auto* top = static_cast<QGridLayout*>(layout());
  top->removeItem(buttons_);
  buttons_->setParent(nullptr);  // taken back in just below
  if (below)
    top->addLayout(buttons_, 1, 0, 1, 2);
  else
    top->addLayout(buttons_, 0, 1);
  top->invalidate();
  top->activate();
}

// Each showing: the buttons go below when the window would not fit beside
// them, and the window opens no larger than the screen.
void CTarnelDlg::FitToScreen() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QSize room = screen->availableGeometry().size();
  // Each change of place is measured once the layout has taken it.
  auto settle = [this] {
    if (layout()) layout()->activate();
  };
  PlaceButtons(false);
  PlaceBrowseButtons(false);
  settle();
  if (minimumSizeHint().width() > room.width()) {
    PlaceButtons(true);
    settle();
  }
  // A short screen, or a tall font: each Browse button beside its field
  // rather than on a row of its own.
  if (minimumSizeHint().height() > room.height()) {
    PlaceBrowseButtons(true);
    settle();
  }
  resize(sizeHint().boundedTo(room).expandedTo(minimumSizeHint()));
}

void CTarnelDlg::BuildUi() {
  // TRANSLATORS: The [ 1 ] numbers the program's windows; keep it.
  setWindowTitle(ToQ(_("[ 1 ]  VexoSafe")));
  setWindowIcon(AppIcon());
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  setSizeGripEnabled(true);
  // A file dropped anywhere on the window; the fields pass drops on to it.
  setAcceptDrops(true);

  auto* keyInForce = new QLabel(this);
  keyInForce->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Bind(IDC_KEY_IN_FORCE, keyInForce, kKeyInForceName);
  auto* left = new QVBoxLayout;
  left->addWidget(BuildOriginalGroup());
  left->addWidget(BuildResultingGroup());
  left->addWidget(keyInForce);
  left->addLayout(BuildJobRow());
  left->addLayout(BuildResultRow());
  left->addLayout(BuildCommandRow());
  QWidget* status = BuildStatusLine();
  QLayout* right = BuildButtonColumn();

  // Spare room goes below everything, never between the rows.
  auto* top = new QGridLayout(this);
  top->addLayout(left, 0, 0);
  top->addLayout(right, 0, 1);
  top->addWidget(status, 2, 0, 1, 2);
  top->setColumnStretch(0, 1);
  top->setRowStretch(3, 1);
  SetTabOrder();
  BuildShortcuts();
  PlaceButtons(false);
  resize(sizeHint());

  // About is also in the window's context menu.
  // TRANSLATORS: The only item of the main window's context menu.
  auto* about = new QAction(ToQ(_("&About Tarnel...")), this);
  about->setObjectName(QStringLiteral("aboutAction"));
  connect(about, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

// The keyboard visits the two files, the key and the job first.
void CTarnelDlg::SetTabOrder() {
  const int order[] = {IDC_ORIGINAL,       IDC_BROWSE_FILE,  IDC_RESULTING,     IDC_KEY,          IDC_NOW,
                       IDC_MODE,           IDC_BROWSE_FOLDER, IDC_SAME_FOLDER,  IDC_CANCEL_JOB,   IDC_SHOW_IN_FOLDER,
                       IDC_ACTION_EMAIL,   IDC_RUN_DECRYPTED, IDC_INFO,         IDC_ABOUT,        IDC_STATUS,
                       IDC_MINI_HELP,      IDC_MASTER_HELP,  IDC_SETTINGS,      IDC_QUIT};
  QWidget* before = nullptr;
  for (int id : order) {
    QWidget* w = Control(id);
    if (before && w) setTabOrder(before, w);
    if (w) before = w;
  }
}

// Ctrl+O browses for the ORIGINAL file, F1 is Mini Help, Ctrl+Q quits (and
// asks first during a job, as Quit does).
void CTarnelDlg::BuildShortcuts() {
  auto* open = new QShortcut(QKeySequence::Open, this);
  connect(open, &QShortcut::activated, this, [this] { OnBrowseForFile(); });
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { OnMiniHelp(); });
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  connect(quit, &QShortcut::activated, this, [this] { OnOK(); });
}

void CTarnelDlg::DoDataExchange(DataExchange& dx) {
  DDX_Text(dx, ControlAs<QLineEdit>(IDC_ORIGINAL), m_original);
  DDX_Text(dx, ControlAs<QLineEdit>(IDC_RESULTING), m_resulting);
  DDX_Check(dx, ControlAs<QCheckBox>(IDC_SAME_FOLDER), m_sameFolder);
  DDX_Text(dx, ControlAs<QLabel>(IDC_NOTE), m_note);
  DDX_Text(dx, ControlAs<QLineEdit>(IDC_STATUS), m_status);
}

bool CTarnelDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!inputs_.started) RunWindowStartUp(state_, inputs_, prompt_);
  // Files named without -ftd= (what a file manager runs): one .vxo file
  // opens exactly as with -ftd=; any other is the ORIGINAL as if dropped on
  // the window, and several are done in turn like a drop, once the window
  // shows and the user has given the key.
  std::vector<std::string> files;
  if (state_.file_to_decrypt.empty()) files = inputs_.files ? *inputs_.files : CommandLineFiles(inputs_.args);
  if (files.size() == 1 && EndsWithIgnoreCase(files.front(), ".vxo")) {
    state_.file_to_decrypt.Assign(files.front());
    files.clear();
  }
  // A file named on the command line opens in decrypt mode.
  if (!state_.file_to_decrypt.empty()) state_.mode = kDecryptMode;
  SetModeTexts(state_.mode);
  // Each line centred by the button itself; Alt+L reaches it.
  // TRANSLATORS: The mode button, on four lines ("\r\n" breaks the line).
  SetDlgItemText(IDC_MODE, _("Se&lect\r\nEncrypt\r\nOR\r\nDecrypt"));
  FitToScreen();
  m_sameFolder = 0;
  UpdateData(false);
  LoadCommandLineFile(state_, prompt_, *this);
  if (!files.empty()) vexo::OnDropFile(state_, prompt_, *this, files.front());
  StartThreads();
  // The Key dialog loads the file's key by its nickname and closes by itself.
  if (state_.auto_key_load == 1) m_keyDlg->DoModal();
  ShowKeyInForce();
  if (files.size() > 1) {
    QTimer::singleShot(0, this, [this, files] {
      if (state_.key_text.empty()) m_keyDlg->DoModal();
      ShowKeyInForce();
      OnDropPaths(files);
    });
  }
  return true;
}

void CTarnelDlg::SetModeTexts(int mode) {
  const bool encrypt = mode == kEncryptMode;
  // TRANSLATORS: One button, which says Encrypt Now or Decrypt Now: both
  // should have the same letter after &.
  SetDlgItemText(IDC_NOW, encrypt ? _("&Encrypt Now") : _("&Decrypt Now"));
  if (QWidget* m = Control(IDC_MODE))
    m->setAccessibleName(encrypt ? ToQ(_("Mode: Encrypt. Switch To Decrypt"))
                                 : ToQ(_("Mode: Decrypt. Switch To Encrypt")));
  SetDlgItemText(IDC_ORIGINAL_GROUP,
                 encrypt ? _("ORIGINAL File To Be Encrypted") : _("ORIGINAL Encrypted File To Be Decrypted"));
  SetDlgItemText(IDC_RESULTING_GROUP,
                 encrypt ? _("RESULTING File After Encryption") : _("RESULTING File Name After Decryption"));
}

void CTarnelDlg::OnSysCommand(int id) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) OnAbout();
}

void CTarnelDlg::OnAbout() {
  CAboutDlg about(this);
  about.DoModal();
  ReturnFocusTo(IDC_ABOUT);
}

void CTarnelDlg::ReturnFocusTo(int id) {
  QWidget* w = Control(id);
  if (w && w->isEnabled() && isVisible()) w->setFocus(Qt::OtherFocusReason);
}

void CTarnelDlg::OnEncryptDecryptNow() { vexo::OnEncryptDecryptNow(state_); }

// The handlers that change what a job is about do nothing while Locked():
// their controls are disabled then, and a shortcut or a late click must
// not get past that.
void CTarnelDlg::OnModeToggle() {
  if (!Locked()) vexo::OnModeToggle(state_, *this);
}

void CTarnelDlg::OnKey() {
  if (Locked()) return;
  m_keyDlg->DoModal();
  ShowKeyInForce();
  ReturnFocusTo(IDC_KEY);
}

void CTarnelDlg::OnSettings() {
  if (Locked()) return;
  const bool simple_before = state_.use_simple_window == 1;
  m_setDlg->DoModal();
  // The simple window, just chosen in Settings, takes over now.
  if (!simple_before && state_.use_simple_window == 1 && !Locked()) {
    StopThreads();
    EndDialog(kSwitchWindow);
    return;
  }
  ReturnFocusTo(IDC_SETTINGS);
}

void CTarnelDlg::OnMiniHelp() {
  RunMiniHelp(state_, prompt_, *m_textBrowser, "MiniHelp01.txt");
  ReturnFocusTo(IDC_MINI_HELP);
}

void CTarnelDlg::OnMasterHelp() {
  RunMasterHelp(state_, prompt_, *m_textBrowser);
  ReturnFocusTo(IDC_MASTER_HELP);
}

void CTarnelDlg::OnInfo() {
  RunInfoReport(state_, *m_textBrowser);
  ReturnFocusTo(IDC_INFO);
}

void CTarnelDlg::OnBrowseForFile() {
  if (Locked()) return;
  const std::string before = state_.original_path.str();
  vexo::OnBrowseForFile(state_, prompt_, chooser_, *this);
  if (state_.original_path.str() != before) ShowResult(true);
  ReturnFocusTo(IDC_BROWSE_FILE);
}

void CTarnelDlg::OnBrowseForFolder() {
  if (Locked()) return;
  vexo::OnBrowseForFolder(state_, prompt_, chooser_, *this);
  ReturnFocusTo(IDC_BROWSE_FOLDER);
}

void CTarnelDlg::OnSameFolder() {
  if (!Locked()) vexo::OnSameFolder(state_, prompt_, *this);
}

void CTarnelDlg::OnChangeOriginal() {
  // A file:// address pasted or typed in is the local file it names.
  if (auto* edit = ControlAs<QLineEdit>(IDC_ORIGINAL); edit && edit->text().startsWith(QStringLiteral("file:"))) {
    const QUrl url(edit->text());
    // Converted once the path has begun ("file:///h"), never earlier, so
    // typing the address character by character works too.
    const QString local = url.isLocalFile() ? url.toLocalFile() : QString();
    if (edit->text().startsWith(QStringLiteral("file:///")) && local.size() > 1 && !local.startsWith(QStringLiteral("//")))
      edit->setText(local);
  }
  original_edited_ = true;
  vexo::OnChangeOriginal(state_, *this);
  // The last job's result is about another file.
  if (!Locked()) ShowResult(true);
}

void CTarnelDlg::OnOriginalEditingFinished() {
  // Once per edit: the box itself takes the focus from the field.
  if (!original_edited_) return;
  original_edited_ = false;
  vexo::OnOriginalEditingFinished(state_, prompt_);
}

void CTarnelDlg::OnChangeResulting() { vexo::OnChangeResulting(state_, *this); }
void CTarnelDlg::OnRunDecryptedFile() {
  if (Locked()) return;
  std::unique_ptr<WatchedProgram> opener;
  vexo::OnRunDecryptedFile(state_, prompt_, &opener);
  // An opener that finds no program for the file says so only by its exit.
  if (opener)
    WatchAndTell(this, std::move(opener), std::string(kOpenerProgram), std::string(Tr(kOpenerFailedCaption)),
                 state_.resulting_path.str(), prompt_);
}

void CTarnelDlg::OnActionEmail() {
  if (Locked()) return;
  m_actionDlg->DoModal();
  ReturnFocusTo(IDC_ACTION_EMAIL);
}

void CTarnelDlg::OnShowInFolder() {
  ShowInFolderOrTell(this, state_.TakeReportCopy().resulting_path, std::string(Tr(kShowFolderFailedCaption)), prompt_);
}

void CTarnelDlg::OnCancelJob() {
  if (batch_) {
    // The files not started yet stay as they are; the summary counts them.
    batch_->Stop();
    return;
  }
  if (worker_) worker_->CancelJob();
}

void CTarnelDlg::OnDropPaths(const std::vector<std::string>& dropped) {
  if (dropped.empty()) return;
  // A job is about the files in the fields: none of them changes under it.
  if (Locked() || (dropped.size() > 1 && state_.request_code != kNoRequest)) {
    prompt_.Show(PromptId::kBusy, Tr(kBusyText), Tr(kBusyCaption), BoxStyle::kOkExclamation);
    return;
  }
  // One file becomes the ORIGINAL; several, or a folder, are one batch.
  if (dropped.size() == 1 && FolderExists(dropped.front()) != 1) {
    if (vexo::OnDropFile(state_, prompt_, *this, dropped.front())) ShowResult(true);
    return;
  }
  StartBatch(dropped);
}

// The drop's files go to the worker as they are checked, a few ahead of
// it: no file waits for a tick, and the window answers all the while.
void CTarnelDlg::StartBatch(const std::vector<std::string>& dropped) {
  if (!worker_) return;
  batch_ = std::make_unique<WindowBatch>(state_, prompt_, *worker_);
  batch_->Start(dropped);
  UpdateJobControls(false);
  UpdateLock();
  batch_->Feed();
}

bool CTarnelDlg::ConfirmQuit() {
  if (!JobBusy() && !batch_) return true;
  // Closed as Yes when the job ends while it is open: the user asked to quit.
  if (prompt_.Show(PromptId::kStopJobAndQuit, Tr(kQuitDuringJobText), Tr(kQuitDuringJobCaption),
                   BoxStyle::kYesNoExclamationDefaultNo) != BoxResult::kYes)
    return false;
  // The job stops at its next chunk and its unfinished file goes before the
  // window does.
  StopThreads();
  return true;
}

void CTarnelDlg::OnStopSignal(int signal_number) {
  if (ended_by_signal_ != 0) return;
  ended_by_signal_ = signal_number;
  // The job stops at its next chunk; its unfinished file goes before the
  // window does.
  if (worker_) worker_->Stop();
  // A box or dialog open over the window would keep it waiting for a person
  // who may be gone (a logout); each is closed as No or Cancel would.
  CloseDialogsOver(this);
  EndAfterStopSignal();
}

void CTarnelDlg::EndAfterStopSignal() {
  // A tick that showed a box is still on the stack below this one, and the
  // pump waits for it: the threads are stopped once it has returned.
  if (tick_depth_ > 0) {
    QTimer::singleShot(0, this, [this] { EndAfterStopSignal(); });
    return;
  }
  StopThreads();
  CDialog::OnCancel();
}

void CTarnelDlg::OnOK() {
  if (ConfirmQuit()) CDialog::OnOK();
}

void CTarnelDlg::OnCancel() {
  if (ConfirmQuit()) CDialog::OnCancel();
}

void CTarnelDlg::keyPressEvent(QKeyEvent* event) {
  // Escape is too easily pressed to stop a job: it closes only an idle window.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && JobBusy()) {
    event->accept();
    return;
  }
  CDialog::keyPressEvent(event);
}

void CTarnelDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData() || !event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  // During a job the drop only gets the Busy box: nothing to show.
  ShowDropTarget(!Locked());
}

void CTarnelDlg::dragLeaveEvent(QDragLeaveEvent*) { ShowDropTarget(false); }

void CTarnelDlg::ShowDropTarget(bool on) {
  auto* original = ControlAs<QLineEdit>(IDC_ORIGINAL);
  if (!original || on == drop_shown_) return;
  drop_shown_ = on;
  // The field lights up as a selection does, with the text colour made for
  // it: readable in light and dark themes alike.
  QPalette palette = QApplication::palette(original);
  if (on) {
    palette.setColor(QPalette::Base, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::Text, palette.color(QPalette::HighlightedText));
  }
  original->setPalette(palette);
}

void CTarnelDlg::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CTarnelDlg::dropEvent(QDropEvent* event) {
  ShowDropTarget(false);
  QString refused;
  const std::vector<std::string> paths = DroppedLocalPaths(event->mimeData(), refused);
  event->acceptProposedAction();
  if (!refused.isEmpty()) {
    // A drop is taken whole or not at all.
    prompt_.MessageBox(NotLocalText(FromQ(refused)), Tr(kNotLocalCaption), BoxStyle::kOkExclamation);
    return;
  }
  OnDropPaths(paths);
}

}  // namespace vexo
