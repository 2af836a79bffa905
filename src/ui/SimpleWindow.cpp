#include "ui/SimpleWindow.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

#include "app/DropRun.h"
#include "app/FileSide.h"
#include "app/Help.h"
#include "app/JobReport.h"
#include "app/KeyRing.h"
#include "app/SimpleLines.h"
#include "app/WindowLines.h"
#include "base/FileHelpers.h"
#include "base/Secrets.h"
#include "container/FileHeader.h"
#include "keys/KeyStore.h"
#include "ui/ActionDlg.h"
#include "ui/Desktop.h"
#include "ui/Framework.h"
#include "ui/Key.h"
#include "ui/MinihelpDlg.h"
#include "ui/SetDlg.h"
#include "ui/TarnelDlg.h"

namespace vexo {

namespace {

// The first entry of the saved-keys list, which loads nothing; the list
// knows it by its place, never by its text.
constexpr const char* kChooseSavedKey = N_("Choose A Saved Key");

std::string NameOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();  // a folder named with its slash
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithNewLines(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// An eye, drawn in the palette's text colour so that it reads in light and
// dark themes alike.
QIcon EyeIcon(const QPalette& palette) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette.color(QPalette::Text), 2.5));
  p.drawEllipse(QRectF(3, 9, 26, 14));
  p.setBrush(palette.color(QPalette::Text));
  p.drawEllipse(QPointF(16, 16), 4.5, 4.5);
  return QIcon(pm);
}

}  // namespace

// The prompt of the window's runs: nothing is shown; the last box is kept
// for the result line, and a question is answered No (an existing output
// is then refused, and the result line offers the ways out).
class SimpleWindow::LinePrompt final : public UserPrompt {
 public:
  BoxResult Show(PromptId, std::string_view, std::string_view caption, BoxStyle style) override {
    last_caption = std::string(caption);
    return IsQuestion(style) ? BoxResult::kNo : BoxResult::kOk;
  }
  std::string last_caption;
};

SimpleWindow::SimpleWindow(ProgramState& state, UserPrompt& prompt, FileChooser& chooser, ProcessInputs inputs,
                           QWidget* parent, const Clock* clock, const JobIo* io)
    : QDialog(parent),
      state_(state),
      prompt_(prompt),
      chooser_(chooser),
      inputs_(std::move(inputs)),
      clock_(clock ? *clock : system_clock_),
      io_(io ? *io : BulkJobIo()),
      key_dialog_(std::make_unique<CKeyDlg>(state_, prompt_, clock_, this)),
      text_browser_(std::make_unique<CMinihelpDlg>(state_, this)),
      settings_(std::make_unique<CSetDlg>(state_, prompt_, this)),
      action_dialog_(std::make_unique<CActionDlg>(state_, prompt_, this)),
      lines_(std::make_unique<LinePrompt>()) {
  BuildUi();
}

SimpleWindow::~SimpleWindow() {
  StopThreads();
  key_->clear();
  key_again_->clear();
}

int SimpleWindow::Run() {
  StartUp();
  return exec();
}

void SimpleWindow::ShowModeless() {
  StartUp();
  show();
}

// ------------------------------------------------------------------ building

void SimpleWindow::BuildUi() {
  // TRANSLATORS: The simple window's title, the program's name.
  setWindowTitle(ToQ(_("VexoSafe")));
  setWindowIcon(AppIcon());
  setAcceptDrops(true);
  setSizeGripEnabled(true);
  auto* column = new QVBoxLayout(this);
  column->addLayout(BuildModeRow());
  BuildFilesArea();
  column->addWidget(drop_area_, 1);
  column->addWidget(files_view_, 1);
  auto* chooseRow = new QHBoxLayout;
  chooseRow->addWidget(choose_);
  chooseRow->addWidget(file_note_, 1);
  column->addLayout(chooseRow);
  column->addLayout(BuildKeyGrid());
  BuildExistsRow();
  column->addWidget(exists_row_);
  column->addWidget(hint_);
  BuildJobArea();
  column->addWidget(primary_);
  column->addWidget(progress_row_);
  QLayout* resultButtons = BuildResultArea();
  column->addWidget(result_area_);
  column->addWidget(result_note_);
  column->addLayout(resultButtons);
  BuildMenu();
  BuildKeyboard();
  setMinimumSize(480, 420);
  resize(640, 560);
  Refresh();
}

// The mode: two buttons, one of them always down.
QLayout* SimpleWindow::BuildModeRow() {
  // TRANSLATORS: The letter after & is pressed with Alt; it must differ from
  // every other & letter of the simple window (its buttons, the labels of
  // its fields, the If The Output Exists choices and Menu), from W (Alt+W
  // shows the key) and from the first letters of the big button's texts
  // ("Encrypt report.pdf", "Decrypt 4 Files"), which it takes as its own.
  encrypt_ = MakeButton(_("E&ncrypt"), this);
  decrypt_ = MakeButton(_("Decr&ypt"), this);
  auto* modes = new QButtonGroup(this);
  for (QPushButton* b : {encrypt_, decrypt_}) {
    b->setCheckable(true);
    b->setAutoDefault(false);
    modes->addButton(b);
  }
  encrypt_->setAccessibleName(ToQ(Tr(kSimpleEncryptName)));
  decrypt_->setAccessibleName(ToQ(Tr(kSimpleDecryptName)));
  connect(encrypt_, &QPushButton::clicked, this, [this] { SetMode(kEncryptJob); });
  connect(decrypt_, &QPushButton::clicked, this, [this] { SetMode(kDecryptJob); });
  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(encrypt_, 1);
  modeRow->addWidget(decrypt_, 1);
  return modeRow;
}

// The files: a drop area until some are chosen, then their list.
void SimpleWindow::BuildFilesArea() {
  drop_area_ = new QLabel(ToQ(_("Drop Files Or A Folder Here")), this);
  drop_area_->setAlignment(Qt::AlignCenter);
  drop_area_->setFrameShape(QFrame::StyledPanel);
  drop_area_->setFrameShadow(QFrame::Sunken);
  drop_area_->setMinimumHeight(drop_area_->fontMetrics().lineSpacing() * 6);
  files_view_ = new QTreeWidget(this);
  files_view_->setColumnCount(3);
  // TRANSLATORS: The headers of the list of chosen files: each file's name,
  // its size, and the name of the file the job will write.
  files_view_->setHeaderLabels({ToQ(_("Name")), ToQ(_("Size")), ToQ(_("Output"))});
  files_view_->setRootIsDecorated(true);
  files_view_->setAccessibleName(ToQ(Tr(kSimpleFilesName)));
  files_view_->setMinimumHeight(files_view_->fontMetrics().lineSpacing() * 5);
  files_view_->header()->setStretchLastSection(true);
  files_view_->hide();
  choose_ = MakeButton(_("Choose &Files..."), this);
  choose_->setAutoDefault(false);
  choose_->setAccessibleName(ToQ(Tr(kSimpleChooseName)));
  connect(choose_, &QPushButton::clicked, this, [this] { ChooseFiles(); });
  file_note_ = new QLabel(this);
  file_note_->setWordWrap(true);
}

// The key, with its show/hide toggle inside the field and the saved keys
// beside it; when encrypting, the key again and the nickname to save it as.
QLayout* SimpleWindow::BuildKeyGrid() {
  auto* keyLabel = new QLabel(ToQ(_("&Key")), this);
  key_ = new QLineEdit(this);
  key_->setEchoMode(QLineEdit::Password);
  key_->setMaxLength(static_cast<int>(kKeyEditLimit));
  key_->setAccessibleName(ToQ(Tr(kSimpleKeyName)));
  keyLabel->setBuddy(key_);
  show_key_ = key_->addAction(EyeIcon(palette()), QLineEdit::TrailingPosition);
  show_key_->setCheckable(true);
  show_key_->setText(ToQ(Tr(kSimpleShowKeyName)));
  // TRANSLATORS: Alt+W is the key that shows the key; it stays Alt+W.
  show_key_->setToolTip(ToQ(_("Show Key (Alt+W)")));
  for (auto* button : key_->findChildren<QToolButton*>()) {
    button->setAccessibleName(ToQ(Tr(kSimpleShowKeyName)));
    button->setFocusPolicy(Qt::NoFocus);
  }
  connect(show_key_, &QAction::toggled, this, [this](bool shown) {
    for (QLineEdit* field : {key_, key_again_})
      field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  });
  auto* showKey = new QShortcut(QKeySequence(QStringLiteral("Alt+W")), this);
  connect(showKey, &QShortcut::activated, show_key_, &QAction::toggle);
  connect(key_, &QLineEdit::textEdited, this, [this] { OnKeyEdited(); });

  auto* savedLabel = new QLabel(ToQ(_("Sa&ved Keys")), this);
  saved_ = new QComboBox(this);
  saved_->setAccessibleName(ToQ(Tr(kSimpleSavedKeysName)));
  savedLabel->setBuddy(saved_);
  connect(saved_, &QComboBox::activated, this, [this](int index) { OnSavedKeyChosen(index); });

  key_again_label_ = new QLabel(ToQ(_("Key A&gain")), this);
  key_again_ = new QLineEdit(this);
  key_again_->setEchoMode(QLineEdit::Password);
  key_again_->setMaxLength(static_cast<int>(kKeyEditLimit));
  key_again_->setAccessibleName(ToQ(Tr(kSimpleKeyAgainName)));
  key_again_label_->setBuddy(key_again_);
  connect(key_again_, &QLineEdit::textEdited, this, [this] { Refresh(); });

  // TRANSLATORS: Saves the key under a nickname typed beside it.
  save_as_label_ = new QLabel(ToQ(_("Save A&s")), this);
  save_as_ = new QLineEdit(this);
  save_as_->setPlaceholderText(ToQ(_("NickName (Optional)")));
  save_as_->setAccessibleName(ToQ(Tr(kSimpleSaveAsName)));
  save_as_label_->setBuddy(save_as_);
  connect(save_as_, &QLineEdit::textEdited, this, [this] { Refresh(); });

  strength_ = new QLabel(this);
  hint_ = new QLabel(this);
  hint_->setWordWrap(true);

  auto* keys = new QGridLayout;
  keys->addWidget(keyLabel, 0, 0);
  keys->addWidget(key_, 0, 1);
  keys->addWidget(savedLabel, 0, 2);
  keys->addWidget(saved_, 0, 3);
  keys->addWidget(strength_, 1, 1, 1, 3);
  keys->addWidget(key_again_label_, 2, 0);
  keys->addWidget(key_again_, 2, 1);
  keys->addWidget(save_as_label_, 2, 2);
  keys->addWidget(save_as_, 2, 3);
  keys->setColumnStretch(1, 3);
  keys->setColumnStretch(3, 2);
  return keys;
}

// What happens to an output that exists.
void SimpleWindow::BuildExistsRow() {
  exists_row_ = new QWidget(this);
  exists_row_->setAccessibleName(ToQ(Tr(kSimpleExistsName)));
  // TRANSLATORS: Followed by three choices: Ask, Replace, Keep Both.
  auto* existsLabel = new QLabel(ToQ(_("If The Output Exists:")), exists_row_);
  auto* ask = new QRadioButton(ToQ(_("&Ask")), exists_row_);
  auto* replace = new QRadioButton(ToQ(_("&Replace")), exists_row_);
  auto* keepBoth = new QRadioButton(ToQ(_("Keep &Both")), exists_row_);
  ask->setChecked(true);
  exists_group_ = new QButtonGroup(this);
  exists_group_->addButton(ask, static_cast<int>(IfExists::kAsk));
  exists_group_->addButton(replace, static_cast<int>(IfExists::kReplace));
  exists_group_->addButton(keepBoth, static_cast<int>(IfExists::kKeepBoth));
  for (QAbstractButton* b : exists_group_->buttons())
    b->setAccessibleDescription(ToQ(Tr(kSimpleExistsName)));
  connect(exists_group_, &QButtonGroup::idClicked, this,
          [this](int id) { SetIfExists(static_cast<IfExists>(id)); });
  auto* existsRow = new QHBoxLayout(exists_row_);
  existsRow->setContentsMargins(0, 0, 0, 0);
  existsRow->addWidget(existsLabel);
  existsRow->addWidget(ask);
  existsRow->addWidget(replace);
  existsRow->addWidget(keepBoth);
  existsRow->addStretch(1);
}

// The one button that does the job (Enter presses it), and the running job.
void SimpleWindow::BuildJobArea() {
  primary_ = new QPushButton(this);
  primary_->setDefault(true);
  primary_->setMinimumHeight(primary_->sizeHint().height() * 3 / 2);
  connect(primary_, &QPushButton::clicked, this, [this] { StartJob(); });
  progress_row_ = new QWidget(this);
  progress_ = new QProgressBar(progress_row_);
  progress_->setRange(0, 100);
  // TRANSLATORS: The share done shown on the progress bar: %p is the number,
  // the % after it the percent sign.
  // xgettext:no-c-format
  progress_->setFormat(ToQ(_("%p%")));
  progress_->setAccessibleName(ToQ(Tr(kSimpleProgressName)));
  rate_ = new QLabel(progress_row_);
  stop_ = MakeButton(_("S&top"), progress_row_);
  stop_->setAutoDefault(false);
  stop_->setAccessibleName(ToQ(Tr(kSimpleStopName)));
  // TRANSLATORS: Escape is the key that stops the job.
  stop_->setToolTip(ToQ(_("Stop (Escape)")));
  connect(stop_, &QPushButton::clicked, this, [this] { StopJob(); });
  auto* progressRow = new QHBoxLayout(progress_row_);
  progressRow->setContentsMargins(0, 0, 0, 0);
  progressRow->addWidget(progress_, 1);
  progressRow->addWidget(rate_);
  progressRow->addWidget(stop_);
  progress_row_->hide();
}

// The result, with the ways on from it; returns the row of its buttons.
QLayout* SimpleWindow::BuildResultArea() {
  result_ = new QLabel(this);
  result_->setWordWrap(true);
  result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  result_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A batch's lists can be long: the result scrolls rather than pushing the
  // window past the screen.
  result_area_ = new QScrollArea(this);
  result_area_->setWidget(result_);
  result_area_->setWidgetResizable(true);
  result_area_->setFrameShape(QFrame::NoFrame);
  result_area_->setMaximumHeight(result_->fontMetrics().lineSpacing() * 8);
  result_area_->hide();
  result_note_ = new QLabel(this);
  result_note_->setWordWrap(true);
  result_note_->hide();
  show_folder_ = MakeButton(_("Sh&ow In Folder"), this);
  // TRANSLATORS: Replace and Keep Both once more, as buttons under the result
  // line that do the job again that way; their & letters differ from the
  // choices' above them.
  replace_now_ = MakeButton(_("Re&place"), this);
  keep_both_now_ = MakeButton(_("Keep Bot&h"), this);
  for (QPushButton* b : {show_folder_, replace_now_, keep_both_now_}) {
    b->setAutoDefault(false);
    b->hide();
  }
  connect(show_folder_, &QPushButton::clicked, this, [this] { ShowInFolder(); });
  connect(replace_now_, &QPushButton::clicked, this, [this] { ReplaceAndRetry(); });
  connect(keep_both_now_, &QPushButton::clicked, this, [this] { KeepBothAndRetry(); });
  auto* resultButtons = new QHBoxLayout;
  resultButtons->addStretch(1);
  resultButtons->addWidget(replace_now_);
  resultButtons->addWidget(keep_both_now_);
  resultButtons->addWidget(show_folder_);
  return resultButtons;
}

// The keyboard: the key, Key Again, then the job; Ctrl+O, F1 and Ctrl+Q.
void SimpleWindow::BuildKeyboard() {
  QAbstractButton* ask = exists_group_->button(static_cast<int>(IfExists::kAsk));
  QAbstractButton* replace = exists_group_->button(static_cast<int>(IfExists::kReplace));
  QAbstractButton* keepBoth = exists_group_->button(static_cast<int>(IfExists::kKeepBoth));
  setTabOrder(encrypt_, decrypt_);
  setTabOrder(decrypt_, choose_);
  setTabOrder(choose_, files_view_);
  setTabOrder(files_view_, key_);
  setTabOrder(key_, key_again_);
  setTabOrder(key_again_, primary_);
  setTabOrder(primary_, saved_);
  setTabOrder(saved_, save_as_);
  setTabOrder(save_as_, ask);
  setTabOrder(ask, replace);
  setTabOrder(replace, keepBoth);
  setTabOrder(keepBoth, stop_);
  setTabOrder(stop_, replace_now_);
  setTabOrder(replace_now_, keep_both_now_);
  setTabOrder(keep_both_now_, show_folder_);

  auto* choose = new QShortcut(QKeySequence::Open, this);
  connect(choose, &QShortcut::activated, this, [this] { ChooseFiles(); });
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { OpenHelp(); });
  auto* quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this);
  connect(quit, &QShortcut::activated, this, [this] { close(); });
}

void SimpleWindow::BuildMenu() {
  auto* bar = new QMenuBar(this);
  QMenu* menu = bar->addMenu(ToQ(_("&Menu")));
  auto add = [this, menu](std::string_view text, auto handler) {
    QAction* action = menu->addAction(ToQ(text));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  // TRANSLATORS: An item of the simple window's menu. The letter after & is
  // pressed while the menu is open; it must differ from the & letters of the
  // menu's other items.
  add(_("&Key Dialog..."), [this] { OpenKeyDialog(); });
  add(_("&Settings..."), [this] { OpenSettings(); });
  add(_("&Action/Email..."), [this] { OpenActionEmail(); });
  add(_("&Run Decrypted File"), [this] { RunDecryptedFile(); });
  menu->addSeparator();
  add(_("&Help"), [this] { OpenHelp(); })->setShortcut(QKeySequence(Qt::Key_F1));
  add(_("&Info"), [this] { OpenInfo(); });
  add(_("A&bout VexoSafe"), [this] { OpenAbout(); });
  menu->addSeparator();
  // TRANSLATORS: The classic window is the program's main window, with its
  // two file fields and column of buttons.
  add(_("Switch To The &Classic Window"), [this] { SwitchToClassic(); });
  add(_("&Quit"), [this] { close(); })->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  // The shortcuts of the window stand; the menu only shows them.
  for (QAction* action : menu->actions()) action->setShortcutContext(Qt::WidgetShortcut);
  layout()->setMenuBar(bar);
}

void SimpleWindow::StartUp() {
  if (started_) return;
  started_ = true;
  // Never larger than the screen it opens on.
  if (QScreen* shown_on = screen()) resize(size().boundedTo(shown_on->availableGeometry().size()));
  if (!inputs_.started) RunWindowStartUp(state_, inputs_, prompt_);
  worker_ = std::make_unique<WorkerThread>(state_, *this, clock_, WorkerThread::kPollInterval, io_);
  FillSavedKeys();
  TakeKeyInForce();
  // A file named with -ftd=, or files named as they are.
  std::vector<std::string> files;
  const bool to_decrypt = !state_.file_to_decrypt.empty();
  if (to_decrypt) {
    files.push_back(state_.file_to_decrypt.str());
    state_.file_to_decrypt.Clear();
  } else {
    files = inputs_.files ? *inputs_.files : CommandLineFiles(inputs_.args);
  }
  if (!files.empty()) {
    SetFiles(std::move(files));
    // -ftd= names a file to decrypt, whatever its name.
    if (to_decrypt && mode_ != kDecryptJob) {
      SetMode(kDecryptJob);
      OfferKeyFromHeader();
    }
  } else {
    Refresh();
    choose_->setFocus();
  }
}

// --------------------------------------------------------------- the files

void SimpleWindow::ChooseFiles() {
  if (Running()) return;
  std::vector<std::string> chosen = chooser_.ChooseOpenFiles(state_.browse_directory.view());
  if (chosen.empty()) return;
  SetFiles(std::move(chosen));
}

void SimpleWindow::SetFiles(std::vector<std::string> paths) {
  if (Running() || paths.empty()) return;
  chosen_.clear();
  for (std::string& path : paths) {
    const bool folder = FolderExists(path) == 1;
    const std::int64_t length = folder ? 0 : std::max<std::int64_t>(0, FileLength64(path));
    chosen_.push_back(Chosen{std::move(path), folder, length});
  }
  output_existed_ = false;
  last_written_.clear();
  ShowLine(result_, "");
  ShowLine(file_note_, "");
  result_note_->hide();
  // The mode follows the files: only .vxo files are decrypted.
  counts_ = {};
  for (const Chosen& given : chosen_) {
    if (given.folder) {
      WalkCalls calls;
      calls.file = [this](WalkedFile& file) {
        Count& c = JobForDroppedFile(file.path) == kDecryptJob ? counts_.sealed : counts_.plain;
        ++c.files;
        c.bytes += std::max<std::int64_t>(0, file.length);
        return true;
      };
      WalkCounts counts;
      WalkFolder(given.path, kNoJob, calls, counts);
      continue;
    }
    Count& c = JobForDroppedFile(given.path) == kDecryptJob ? counts_.given_sealed : counts_.given_plain;
    ++c.files;
    c.bytes += given.length;
  }
  const bool all_sealed = counts_.plain.files == 0 && counts_.given_plain.files == 0 &&
                          counts_.sealed.files + counts_.given_sealed.files > 0;
  mode_ = all_sealed ? kDecryptJob : kEncryptJob;
  OfferKeyFromHeader();
  FillFilesView();
  Refresh();
  key_->setFocus();
}

std::size_t SimpleWindow::FileCount() const {
  // Every file given is taken; a folder's files only of the mode's kind.
  const Count& walked = mode_ == kDecryptJob ? counts_.sealed : counts_.plain;
  return counts_.given_plain.files + counts_.given_sealed.files + walked.files;
}

std::int64_t SimpleWindow::FileBytes() const {
  const Count& walked = mode_ == kDecryptJob ? counts_.sealed : counts_.plain;
  return counts_.given_plain.bytes + counts_.given_sealed.bytes + walked.bytes;
}

std::vector<std::string> SimpleWindow::files() const {
  std::vector<std::string> paths;
  for (const Chosen& given : chosen_) paths.push_back(given.path);
  return paths;
}

bool SimpleWindow::OneFile() const { return chosen_.size() == 1 && !chosen_.front().folder; }

std::string SimpleWindow::OutputFor(const Chosen& given) const {
  // TRANSLATORS: Where a chosen folder's files are written: each output
  // goes beside its own file.
  if (given.folder) return std::string(_("Beside Each File"));
  if (if_exists_ != IfExists::kKeepBoth) return NameOf(ResultingPathFor(mode_, given.path));
  return NameOf(
      KeepBothPath(mode_, given.path, [](const std::string& p) { return KindOfEntry(p) != EntryKind::kNothing; }));
}

void SimpleWindow::FillFilesView() {
  files_view_->clear();
  if (chosen_.empty()) return;
  auto row = [this](const Chosen& given) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, ToQ(NameOf(given.path) + (given.folder ? "/" : "")));
    item->setText(1, given.folder ? QString() : ToQ(ReadableSize(given.length)));
    item->setText(2, ToQ(OutputFor(given)));
    item->setToolTip(0, ToQ(given.path));
    return item;
  };
  if (OneFile()) {
    files_view_->addTopLevelItem(row(chosen_.front()));
  } else {
    auto* all = new QTreeWidgetItem;
    all->setText(0, ToQ(FilesLine(FileCount(), FileBytes())));
    for (const Chosen& given : chosen_) all->addChild(row(given));
    files_view_->addTopLevelItem(all);
    all->setExpanded(false);
  }
  files_view_->resizeColumnToContents(0);
  files_view_->resizeColumnToContents(1);
}

void SimpleWindow::SetMode(JobCode job) {
  if (Running()) return;
  mode_ = job;
  FillFilesView();
  Refresh();
}

void SimpleWindow::SetIfExists(IfExists how) {
  if (Running()) return;
  if_exists_ = how;
  if (QAbstractButton* b = exists_group_->button(static_cast<int>(how))) b->setChecked(true);
  FillFilesView();
  Refresh();
}

// ------------------------------------------------------------------ the key

void SimpleWindow::OnKeyEdited() {
  key_from_store_ = false;
  key_file_.clear();
  saved_->setCurrentIndex(0);
  ShowLine(file_note_, "");
  Refresh();
}

void SimpleWindow::FillSavedKeys() {
  saved_->clear();
  saved_->addItem(ToQ(Tr(kChooseSavedKey)));
  for (const std::string& name : ListKeys(state_.keys_folder.view())) saved_->addItem(ToQ(name));
}

bool SimpleWindow::TakeSavedKey(const std::string& file_name, std::string& line) {
  std::string key;
  std::string nickname;
  const KeyLoadResult loaded =
      LoadKeyInto(state_.keys_folder.view(), state_.master_key_text.view(), file_name, key, nickname);
  if (const KeyLoadFailureWords* failure = KeyLoadFailure(loaded)) {
    line = std::string(Tr(failure->line));
    return false;
  }
  key_->setText(ToQ(key));
  WipeBytes(key.data(), key.size());
  key_again_->clear();
  key_from_store_ = true;
  key_file_ = file_name;
  line = SavedKeyLoadedLine(file_name);
  return true;
}

void SimpleWindow::OnSavedKeyChosen(int index) {
  if (Running() || index <= 0) return;
  std::string line;
  const bool taken = TakeSavedKey(FromQ(saved_->itemText(index)) + ".key", line);
  ShowLine(file_note_, line);
  if (!taken) return;
  Refresh();
  primary_->setFocus();
}

void SimpleWindow::TakeKeyInForce() {
  if (state_.key_text.empty()) return;
  key_->setText(ToQ(state_.key_text.view()));
  key_again_->clear();
  key_from_store_ = true;
  key_file_ = state_.nickname.str();
}

void SimpleWindow::OfferKeyFromHeader() {
  if (mode_ != kDecryptJob) return;
  const auto first = std::find_if(chosen_.begin(), chosen_.end(), [](const Chosen& given) { return !given.folder; });
  if (first == chosen_.end()) return;
  std::string note;
  ParsedHeader header;
  const bool typed = !key_->text().isEmpty() && !key_from_store_;
  if (!typed && ReadFileHeader(first->path, header) == HeaderReadResult::kOk && IsBareFileName(header.nickname) &&
      KeyFileExists(state_.keys_folder.view(), header.nickname))
    TakeSavedKey(header.nickname, note);
  if (OneFile() && KeyUncheckableFile(first->path)) {
    if (!note.empty()) note += "\n";
    note += Tr(kKeyUncheckableAheadLine);
  }
  ShowLine(file_note_, note);
}

// ---------------------------------------------------------------- the state

void SimpleWindow::ShowLine(QLabel* line, const std::string& text) {
  const QString shown = ToQ(text);
  if (line->text() == shown) return;
  line->setText(shown);
  if (line == result_) {
    result_area_->setVisible(!shown.isEmpty());
    const int lines = static_cast<int>(shown.count(QLatin1Char('\n'))) + 1;
    result_area_->setMinimumHeight(line->fontMetrics().lineSpacing() * std::min(lines, 8) + 4);
  } else {
    line->setVisible(!shown.isEmpty());
  }
  if (shown.isEmpty()) return;
  // Read out as it appears.
  QAccessibleEvent changed(line, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
}

void SimpleWindow::Refresh() {
  const bool running = Running();
  const bool encrypting = mode_ == kEncryptJob;
  encrypt_->setChecked(encrypting);
  decrypt_->setChecked(!encrypting);
  // The mode in force stands out in the selection's colours, which every
  // theme makes readable, and in bold.
  for (QPushButton* b : {encrypt_, decrypt_}) {
    QPalette colours = palette();
    QFont font = b->font();
    font.setBold(b->isChecked());
    if (b->isChecked()) {
      colours.setColor(QPalette::Button, colours.color(QPalette::Highlight));
      colours.setColor(QPalette::ButtonText, colours.color(QPalette::HighlightedText));
    }
    b->setPalette(colours);
    b->setFont(font);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{encrypt_, decrypt_, choose_, files_view_, key_, saved_,
                                                    key_again_, save_as_, exists_row_})
    w->setEnabled(!running);
  drop_area_->setVisible(chosen_.empty());
  files_view_->setVisible(!chosen_.empty());
  const bool needs_again = encrypting && !key_from_store_;
  key_again_label_->setVisible(needs_again);
  key_again_->setVisible(needs_again);
  save_as_label_->setVisible(encrypting);
  save_as_->setVisible(encrypting);

  // The key, judged on every keystroke.
  const std::string key = FromQ(key_->text());
  const TypedKeyJudgement judged = JudgeTypedKey(key);
  ShowLine(strength_, judged.refused ? std::string() : judged.strength);
  key_->setStyleSheet(judged.refused ? QStringLiteral("QLineEdit { border: 2px solid #d0342c; }") : QString());
  key_->setAccessibleDescription(ToQ(judged.problem));

  const std::string again = FromQ(key_again_->text());
  const std::string save_as = encrypting ? FromQ(save_as_->text()) : std::string();
  const std::string missing = MissingLine(SimpleInputs{!chosen_.empty(), key, again, needs_again, save_as,
                                                       state_.keys_folder.view()});
  ShowLine(hint_, running ? std::string() : missing);

  const std::string first = OneFile() ? NameOf(chosen_.front().path) : std::string();
  const std::string text = PrimaryText(mode_, first, OneFile() ? 1 : FileCount());
  // The job's own first letter: Alt+E encrypts, Alt+D decrypts.
  primary_->setText(QStringLiteral("&") + ToQ(text));
  primary_->setAccessibleName(ToQ(text));
  primary_->setEnabled(!running && missing.empty());

  progress_row_->setVisible(running);
  stop_->setEnabled(running);
  replace_now_->setVisible(!running && output_existed_);
  keep_both_now_->setVisible(!running && output_existed_);
  show_folder_->setVisible(!running && !last_written_.empty());
}

// ------------------------------------------------------------------ the job

bool SimpleWindow::SaveKeyIfAsked() {
  const std::string nickname = FromQ(save_as_->text());
  if (mode_ != kEncryptJob || nickname.empty()) return true;
  lines_->last_caption.clear();
  std::string key = state_.key_text.str();
  const NicknameSave step = SaveKeyUnder(KeyToSave{state_.keys_folder.view(), state_.master_key_text.view(), key, ""},
                                         *lines_, nickname, clock_, {});
  WipeBytes(key.data(), key.size());
  if (!step.saved || *step.saved != KeySaveResult::kSaved) {
    const std::string why = step.saved ? std::string(KeySaveFailureCaption(*step.saved)) : lines_->last_caption;
    // TRANSLATORS: %s says why, as the box about it would have.
    ShowLine(result_, Fill(_("The Key Was Not Saved: %s"), {why}));
    return false;
  }
  // The header of the file names the key just saved.
  state_.nickname.Assign(step.name);
  key_file_ = step.name;
  key_from_store_ = true;
  save_as_->clear();
  FillSavedKeys();
  // TRANSLATORS: %s is the nickname the key was saved under.
  ShowLine(file_note_, Fill(_("Key Saved As '%s'"), {nickname}));
  return true;
}

void SimpleWindow::PutKeyInForce() {
  std::string key = FromQ(key_->text());
  if (key.empty()) {
    state_.key_text.Clear();
    state_.nickname.Clear();
  } else if (!JudgeTypedKey(key).refused) {
    state_.key_text.Assign(key);
    state_.key_check_result = KeyCheckCode::kAccepted;
    // The header names the key's file only when the key came from it.
    if (key_from_store_ && !key_file_.empty())
      state_.nickname.Assign(key_file_);
    else
      state_.nickname.Clear();
  }
  WipeBytes(key.data(), key.size());
}

void SimpleWindow::StartJob() {
  if (Running() || !worker_) return;
  Refresh();
  if (!primary_->isEnabled()) return;
  PutKeyInForce();
  if (!SaveKeyIfAsked()) return;

  outcomes_.clear();
  output_existed_ = false;
  last_written_.clear();
  ShowLine(result_, "");
  result_note_->hide();
  lines_->last_caption.clear();
  DropOptions options;
  options.job = mode_;
  options.replace_agreed = if_exists_ == IfExists::kReplace;
  if (if_exists_ == IfExists::kKeepBoth) {
    // Names handed out by this run are taken too, before their files exist.
    auto handed = std::make_shared<std::set<std::string>>();
    options.namer = [handed](JobCode job, const std::string& path) {
      std::string name = KeepBothPath(job, path, [&handed](const std::string& p) {
        return handed->count(p) != 0 || KindOfEntry(p) != EntryKind::kNothing;
      });
      handed->insert(name);
      return name;
    };
  }
  options.outcome = [this](const BatchFileOutcome& outcome) { outcomes_.push_back(outcome); };
  batch_ = std::make_unique<WindowBatch>(state_, *lines_, *worker_);
  batch_->Start(files(), std::move(options));
  progress_->setValue(0);
  ShowLine(rate_, "");
  Refresh();
  stop_->setFocus();
  batch_->Feed();
}

void SimpleWindow::StopJob() {
  if (batch_) batch_->Stop();
}

void SimpleWindow::ReplaceAndRetry() {
  SetIfExists(IfExists::kReplace);
  StartJob();
}

void SimpleWindow::KeepBothAndRetry() {
  SetIfExists(IfExists::kKeepBoth);
  StartJob();
}

void SimpleWindow::OnJobReport() {
  const bool final = !state_.job_running.load(std::memory_order_acquire);
  QMetaObject::invokeMethod(this, [this, final] { OnJobDone(final); }, Qt::QueuedConnection);
}

void SimpleWindow::OnBatchReports() {
  QMetaObject::invokeMethod(this, [this] { TakeBatchReports(); }, Qt::QueuedConnection);
}

void SimpleWindow::OnJobDone(bool final) {
  if (stopping_ || !batch_) return;
  if (final) batch_->OnJobEnded();
  const JobReport report = state_.TakeReportCopy();
  const bool job_running = JobBusy(state_) && !final;
  progress_->setValue(batch_->Percent(report, job_running));
  // One file: its speed and time left; several: files done of all too.
  ShowLine(rate_, OneFile() ? ProgressRateText(report.bytes_done, report.bytes_total, batch_->Seconds())
                           : batch_->ProgressText(report, job_running));
}

void SimpleWindow::TakeBatchReports() {
  if (stopping_ || !batch_) return;
  WindowBatch::Taken taken = batch_->TakeReports();
  if (taken.ended) EndRun(std::move(taken.summary));
}

void SimpleWindow::EndRun(std::string summary) {
  batch_.reset();
  const JobReport last = state_.TakeReportCopy();
  std::size_t done = 0;
  std::size_t stopped = 0;
  for (const BatchFileOutcome& outcome : outcomes_) {
    done += outcome.verdict == BatchVerdict::kDone ? 1 : 0;
    stopped += outcome.verdict == BatchVerdict::kStopped ? 1 : 0;
  }
  if (last.last_result == JobResult::kOk && done > 0) last_written_ = last.resulting_path;
  std::string line;
  bool unchecked = false;
  bool wrong_key = false;
  if (OneFile() && outcomes_.size() == 1) {
    const BatchFileOutcome& outcome = outcomes_.front();
    switch (outcome.verdict) {
      case BatchVerdict::kDone:
        // TRANSLATORS: %s is the written file's name and size, such as
        // "report.pdf.vxo (482.3 KB)".
        line = Fill(_("Written: %s"), {ResultLine(last)});
        unchecked = last.key_unchecked;
        // Run Decrypted File and Action/Email work on the file just made.
        state_.mode = outcome.job == kDecryptJob ? kDecryptMode : kEncryptMode;
        state_.original_path.Assign(outcome.path);
        state_.original_name.Assign(NameOf(outcome.path));
        state_.resulting_path.Assign(last.resulting_path);
        state_.resulting_name.Assign(NameOf(last.resulting_path));
        break;
      case BatchVerdict::kStopped:
        line = std::string(Tr(kStoppedLine));
        break;
      case BatchVerdict::kFailed:
      case BatchVerdict::kRefused:
      case BatchVerdict::kSkipped:
        if (outcome.report) {
          line = ReasonOfMessage(*outcome.report);
          if (outcome.report->failure == JobFailure::kWrongKey) {
            // TRANSLATORS: %s says why the file could not be decrypted.
            line = Fill(_("%s: Type The Right Key And Press Enter"), {line});
            wrong_key = true;
          }
        } else if (outcome.refusal.id == PromptId::kReplaceOutput && outcome.refusal.declined) {
          output_existed_ = true;
          // TRANSLATORS: %s is the name of the file the job would have
          // written; Replace and Keep Both are the buttons under this line.
          line = Fill(_("%s Exists Already: Replace It, Or Keep Both Files."),
                      {NameOf(ResultingPathFor(outcome.job, outcome.path))});
        } else {
          // The box's words the run kept, as a box would show them.
          line = WithoutTrailingSpaces(outcome.refusal.caption);
          const std::string text = WithNewLines(outcome.refusal.text);
          if (!text.empty()) line += "\n" + text;
        }
        break;
    }
  } else if (done == 0 && stopped == outcomes_.size() && stopped > 0) {
    line = std::string(Tr(kStoppedLine));
  } else {
    line = WithNewLines(std::move(summary));
  }
  ShowLine(result_, line);
  result_note_->setText(ToQ(Tr(kKeyUncheckedNote)));
  result_note_->setVisible(unchecked);
  progress_->setValue(0);
  Refresh();
  if (output_existed_) replace_now_->setFocus();
  if (wrong_key) {
    key_->setFocus();
    key_->selectAll();
  }
  // A box about the job that is still open has nothing left to ask.
  CloseBoxesAboutTheJob();
  QAccessibleEvent alert(result_, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

// ----------------------------------------------------------- the other doors

void SimpleWindow::OpenKeyDialog() {
  if (Running()) return;
  key_dialog_->DoModal();
  key_->clear();
  key_from_store_ = false;
  key_file_.clear();
  TakeKeyInForce();
  FillSavedKeys();
  Refresh();
}

void SimpleWindow::OpenSettings() {
  if (Running()) return;
  settings_->DoModal();
  // The window chosen in Settings takes over now.
  if (state_.use_simple_window != 1) SwitchToClassic();
}

void SimpleWindow::OpenActionEmail() {
  if (!Running()) action_dialog_->DoModal();
}

void SimpleWindow::RunDecryptedFile() {
  if (Running()) return;
  std::unique_ptr<WatchedProgram> opener;
  vexo::OnRunDecryptedFile(state_, prompt_, &opener);
  if (opener)
    WatchAndTell(this, std::move(opener), std::string(kOpenerProgram), std::string(Tr(kOpenerFailedCaption)),
                 state_.resulting_path.str(), prompt_);
}

void SimpleWindow::OpenHelp() { RunMasterHelp(state_, prompt_, *text_browser_); }

void SimpleWindow::OpenInfo() { RunInfoReport(state_, *text_browser_); }

void SimpleWindow::OpenAbout() {
  CAboutDlg about(this);
  about.DoModal();
}

void SimpleWindow::ShowInFolder() {
  ShowInFolderOrTell(this, last_written_, std::string(Tr(kShowFolderFailedCaption)), prompt_);
}

void SimpleWindow::SwitchToClassic() {
  if (Running()) return;
  // The key in the field goes over as the key in force.
  PutKeyInForce();
  StopThreads();
  closing_ = true;
  done(kSwitchWindow);
}

// ------------------------------------------------------------- the closing

bool SimpleWindow::ConfirmQuit() {
  if (!Running()) return true;
  // Closed as Yes when the job ends while it is open: the user asked to quit.
  if (prompt_.Show(PromptId::kStopJobAndQuit, Tr(kQuitDuringJobText), Tr(kQuitDuringJobCaption),
                   BoxStyle::kYesNoExclamationDefaultNo) != BoxResult::kYes)
    return false;
  return true;
}

void SimpleWindow::StopThreads() {
  stopping_ = true;
  if (batch_) batch_->StopFeeding();
  // The running job stops at its next chunk and its unfinished file goes.
  worker_.reset();
  batch_.reset();
}

void SimpleWindow::OnStopSignal(int signal_number) {
  if (ended_by_signal_ != 0) return;
  ended_by_signal_ = signal_number;
  StopThreads();
  CloseDialogsOver(this);
  closing_ = true;
  QDialog::reject();
}

void SimpleWindow::closeEvent(QCloseEvent* event) {
  if (!closing_ && !ConfirmQuit()) {
    event->ignore();
    return;
  }
  StopThreads();
  closing_ = true;
  QDialog::closeEvent(event);
}

void SimpleWindow::changeEvent(QEvent* event) {
  // The eye follows the theme's text colour.
  QDialog::changeEvent(event);
  if (event->type() != QEvent::PaletteChange || show_key_ == nullptr) return;
  show_key_->setIcon(EyeIcon(palette()));
  Refresh();
}

void SimpleWindow::reject() {
  // Escape stops a running job; an idle window stays open (Ctrl+Q quits).
  if (Running()) {
    StopJob();
    return;
  }
  if (closing_) QDialog::reject();
}

void SimpleWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!Running() && event->mimeData() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void SimpleWindow::dropEvent(QDropEvent* event) {
  QString refused;
  std::vector<std::string> paths = DroppedLocalPaths(event->mimeData(), refused);
  event->acceptProposedAction();
  if (!refused.isEmpty()) {
    // A drop is taken whole or not at all.
    ShowLine(file_note_, std::string(Tr(kNotLocalCaption)));
    return;
  }
  SetFiles(std::move(paths));
}

}  // namespace vexo
