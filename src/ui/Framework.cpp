/*
 * Supplies the dialog layer on Qt. ToQ and FromQ convert between the program's "\r\n" bytes and Qt
 * strings. The DDX_ functions move one value in the direction given by DataExchange::save, and
 * each returns early on a null control. CDialog builds its controls once through BuildUi and finds
 * them in an id map. Before each modal or modeless showing, it refreshes the controls from the
 * members and then runs OnInitDialog. The file also provides QMessageBox prompts, QFileDialog
 * choosers, filtering of dropped paths, and loops that close open dialogs or boxes about the job.
 */
#include "ui/Framework.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

#include "base/Translate.h"

namespace vexo {

QString ToQ(std::string_view bytes) {
  QString s = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // Only "\r\n" pairs shrink; a lone "\r" is kept.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

std::string FromQ(const QString& text) {
  QString s = text;
  // The pairs are collapsed first so that existing ones are not doubled. For example, "a\r\nb\nc"
  // becomes "a\nb\nc" and then "a\r\nb\r\nc".
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return s.toStdString();
}

void DDX_Text(DataExchange& dx, QLineEdit* edit, std::string& member) {
  if (!edit) return;
  // A line edit's text is taken and refreshed as it stands, with no conversion of line breaks. On
  // refresh, a field that already shows the member is left untouched.
  if (dx.save)
    member = edit->text().toStdString();
  else if (edit->text() != ToQ(member))
    edit->setText(ToQ(member));
}

void DDX_Text(DataExchange& dx, QPlainTextEdit* edit, std::string& member) {
  if (!edit) return;
  if (dx.save) {
    member = FromQ(edit->toPlainText());
  } else if (edit->toPlainText() != ToQ(member)) {
    // Setting the text is the program's doing, not the user's typing: the
    // change notification must not run the typing handlers.
    const bool was = edit->blockSignals(true);
    edit->setPlainText(ToQ(member));
    edit->blockSignals(was);
  }
}

// Unlike the edits, a label is set on every refresh, even when its text is unchanged.
void DDX_Text(DataExchange& dx, QLabel* label, std::string& member) {
  if (!label) return;
  if (dx.save)
    member = FromQ(label->text());
  else
    label->setText(ToQ(member));
}

void DDX_Check(DataExchange& dx, QAbstractButton* box, int& member) {
  if (!box) return;
  // Any nonzero member checks the box; a save always writes back 0 or 1.
  if (dx.save)
    member = box->isChecked() ? 1 : 0;
  else
    box->setChecked(member != 0);
}

void DDX_LBString(DataExchange& dx, QListWidget* list, std::string& member) {
  if (!list) return;
  if (dx.save) {
    QListWidgetItem* item = list->currentItem();
    member = item ? FromQ(item->text()) : std::string();
  } else {
    const auto found = list->findItems(ToQ(member), Qt::MatchExactly);
    // When no item matches exactly, the refresh leaves the current item as it was.
    if (!found.isEmpty()) list->setCurrentItem(found.first());
  }
}

CDialog::CDialog(QWidget* parent) : QDialog(parent) {}
CDialog::~CDialog() = default;

void CDialog::EnsureUi() {
  if (ui_built_) return;
  // The flag is set before BuildUi, so an EnsureUi reached from inside BuildUi (through
  // UpdateData, say) does not build the controls twice.
  ui_built_ = true;
  BuildUi();
  // Wide enough for the whole title beside the title bar's own buttons,
  // whose font is often larger and bolder than the dialog's.
  QFont title_font = font();
  title_font.setBold(true);
  title_font.setPointSizeF(title_font.pointSizeF() * 1.2);
  // The title is measured in a bold font at 1.2 times the size, plus 160 px for the title bar's
  // buttons. For example, a title 300 px wide in that font gives 460.
  title_width_ = QFontMetrics(title_font).horizontalAdvance(windowTitle()) + 160;
  KeepMinimumWidth();
}

// The title's width is set as the dialog's least, which the layout then no
// longer raises by itself: the controls' own least width is added here,
// after every showing has put its texts in.
void CDialog::KeepMinimumWidth() {
  int least = title_width_;
  if (QLayout* l = layout()) {
    // The layout is activated first so that its minimum reflects texts set since the last showing.
    // The least width is only ever raised, never lowered.
    l->activate();
    least = std::max(least, l->totalMinimumSize().width());
  }
  if (minimumWidth() < least) setMinimumWidth(least);
  if (width() < least) resize(least, height());
}

int CDialog::DoModal() {
  EnsureUi();
  // ending_ persists between showings, so it is cleared each time before OnInitDialog can set it.
  ending_ = false;
  UpdateData(false);
  OnInitDialog();
  // EndDialog has already stored the result with setResult, so exec is skipped and that result is
  // returned.
  if (ending_) return result();  // closed during its own start (automatic load)
  KeepMinimumWidth();
  return exec();
}

void CDialog::ShowModeless() {
  EnsureUi();
  ending_ = false;
  UpdateData(false);
  OnInitDialog();
  if (ending_) return;
  KeepMinimumWidth();
  show();
}

void CDialog::UpdateData(bool save) {
  // EnsureUi comes first, so an exchange made before the first showing still finds its controls.
  EnsureUi();
  DataExchange dx{save};
  DoDataExchange(dx);
}

QWidget* CDialog::Control(int id) const {
  auto it = controls_.find(id);
  // An unknown id gives nullptr. ControlAs then gives nullptr as well, and the DDX_ functions do
  // nothing with it.
  return it == controls_.end() ? nullptr : it->second;
}

void CDialog::SetDlgItemText(int id, std::string_view text) {
  QWidget* w = Control(id);
  // The casts are tried in this order, so a QCheckBox is handled as a QAbstractButton. Any other
  // widget gets its window title set; an unknown id changes nothing.
  if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(ToQ(text));
  else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(ToQ(text));
  else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(ToQ(text));
  else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(ToQ(text));
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
    // Signals are blocked for the same reason as in the QPlainTextEdit DDX_Text, and the earlier
    // blocking state is restored afterwards.
    const bool was = p->blockSignals(true);
    p->setPlainText(ToQ(text));
    p->blockSignals(was);
  } else if (w) {
    w->setWindowTitle(ToQ(text));
  }
}

std::string CDialog::GetDlgItemText(int id) const {
  QWidget* w = Control(id);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return FromQ(b->text());
  if (auto* g = qobject_cast<QGroupBox*>(w)) return FromQ(g->title());
  if (auto* l = qobject_cast<QLabel*>(w)) return FromQ(l->text());
  // The line edit's text is returned unconverted, matching its DDX_Text.
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return FromQ(p->toPlainText());
  return w ? FromQ(w->windowTitle()) : std::string();
}

void CDialog::DoDataExchange(DataExchange&) {}
bool CDialog::OnInitDialog() { return true; }

void CDialog::OnOK() {
  // The controls are transferred to the members before the dialog closes; OnCancel closes without
  // any transfer.
  UpdateData(true);
  EndDialog(QDialog::Accepted);
}

void CDialog::OnCancel() { EndDialog(QDialog::Rejected); }

void CDialog::EndDialog(int result) {
  // ending_ lets DoModal and ShowModeless see a close that happened during OnInitDialog.
  ending_ = true;
  setResult(result);
  QDialog::done(result);
}

void CDialog::Bind(int id, QWidget* widget, std::string_view accessible_name) {
  // Binding an id a second time replaces the earlier widget in the map. The object name is "ctl_"
  // followed by the id, for example "ctl_1048".
  controls_[id] = widget;
  widget->setObjectName(QStringLiteral("ctl_%1").arg(id));
  if (!accessible_name.empty()) widget->setAccessibleName(ToQ(accessible_name));
}

// Esc and the close box reach the virtual OnCancel, so a subclass's override of it runs as well.
void CDialog::reject() { OnCancel(); }
void CDialog::accept() { OnOK(); }

QPushButton* MakeButton(std::string_view text, QWidget* parent) {
  auto* b = new QPushButton(ToQ(text), parent);
  b->setAutoDefault(false);
  return b;
}

namespace {

// A question whose Yes deletes or replaces something the user keeps: No is
// the default, so Enter never deletes.
bool DefaultsToNo(PromptId id, BoxStyle style) {
  // No becomes the default for these two prompt ids, or for a style that already asks for No,
  // whatever the id.
  return id == PromptId::kDeleteSavedKey || id == PromptId::kReplaceSavedKey ||
         style == BoxStyle::kYesNoExclamationDefaultNo;
}

}  // namespace

BoxResult QtUserPrompt::Show(PromptId id, std::string_view text, std::string_view caption, BoxStyle style) {
  // activeWindow may be null, in which case the box has no parent.
  QWidget* parent = QApplication::activeWindow();
  QMessageBox box(parent);
  // The words come translated: whoever builds a box's text translates it.
  box.setWindowTitle(ToQ(caption));
  box.setText(ToQ(text));
  box.setTextFormat(Qt::PlainText);
  // What the box is about, for a window that closes a box whose matter has
  // passed (a Busy box once the job has ended).
  box.setProperty(kPromptIdProperty, static_cast<int>(id));
  switch (style) {
    case BoxStyle::kOk:
      box.setIcon(QMessageBox::NoIcon);
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case BoxStyle::kOkExclamation:
      box.setIcon(QMessageBox::Warning);
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case BoxStyle::kYesNo:
    case BoxStyle::kYesNoExclamationDefaultNo:
      box.setIcon(style == BoxStyle::kYesNo ? QMessageBox::NoIcon : QMessageBox::Warning);
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(DefaultsToNo(id, style) ? QMessageBox::No : QMessageBox::Yes);
      // Escape is always No.
      box.setEscapeButton(QMessageBox::No);
      break;
    case BoxStyle::kYesNoAllExclamationDefaultNo:
      box.setIcon(QMessageBox::Warning);
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll);
      box.setDefaultButton(QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);
      break;
  }
  const int r = box.exec();
  // For a style that IsQuestion rejects, the result is kOk however the box was closed.
  if (!IsQuestion(style)) return BoxResult::kOk;
  switch (r) {
    case QMessageBox::Yes:
      return BoxResult::kYes;
    case QMessageBox::YesToAll:
      return BoxResult::kYesToAll;
    case QMessageBox::NoToAll:
      return BoxResult::kNoToAll;
    // Anything else, No or a box closed without a choice, is reported as kNo.
    default:
      return BoxResult::kNo;
  }
}

namespace {
// "folder/*.*" names a folder to start in; anything else a file.
void SplitInitial(std::string_view initial, QString& dir, QString& file) {
  QString s = ToQ(initial);
  if (s.endsWith(QStringLiteral("*.*"))) s.chop(3);
  QFileInfo info(s);
  if (s.isEmpty() || s.endsWith(QLatin1Char('/'))) {
    dir = s;
    file.clear();
  } else {
    dir = info.path();
    file = info.fileName();
  }
  // A dir that is not an existing folder is cleared, and the dialog then uses its own starting
  // folder.
  if (!dir.isEmpty() && !QFileInfo(dir).isDir()) dir.clear();  // the folder may be gone
}
}  // namespace

namespace {

// One chooser for both directions: an existing file to open, or any name to
// save under.
std::optional<std::string> ChooseFile(std::string_view initial, bool save) {
  QString dir, file;
  SplitInitial(initial, dir, file);
  QFileDialog dlg(QApplication::activeWindow(), QString(), dir);
  dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The program asks about an existing RESULTING file itself when the job starts.
  if (save) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!file.isEmpty()) dlg.selectFile(file);
  // A cancelled dialog, or one accepted with nothing selected, gives nullopt.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return FromQ(dlg.selectedFiles().first());
}

}  // namespace

std::optional<std::string> QtFileChooser::ChooseOpenFile(std::string_view initial) { return ChooseFile(initial, false); }

std::vector<std::string> QtFileChooser::ChooseOpenFiles(std::string_view initial) {
  QString dir, file;
  // Only the folder part of `initial` is used; no file is preselected. Cancelling returns an empty
  // vector.
  SplitInitial(initial, dir, file);
  QFileDialog dlg(QApplication::activeWindow(), QString(), dir);
  dlg.setFileMode(QFileDialog::ExistingFiles);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  std::vector<std::string> chosen;
  if (dlg.exec() != QDialog::Accepted) return chosen;
  for (const QString& path : dlg.selectedFiles()) chosen.push_back(FromQ(path));
  return chosen;
}

std::vector<std::string> DroppedLocalPaths(const QMimeData* data, QString& refused) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    // Non-local URLs and empty local paths are skipped. `refused` records only the first of them,
    // and only if the caller passed it in empty.
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
      if (refused.isEmpty()) refused = url.toDisplayString();
      continue;
    }
    paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

void CloseDialogsOver(QWidget* window) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    // QDialog::done is called directly, so a CDialog's OnCancel does not run. A QMessageBox is a
    // QDialog too, so it closes with Rejected. Show then maps that result for a question to kNo
    // through its default case.
    if (dialog != nullptr && dialog != window && dialog->isVisible()) dialog->QDialog::done(QDialog::Rejected);
  }
}

void CloseBoxesAboutTheJob() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box == nullptr || !box->isVisible()) continue;
    const QVariant id = box->property(kPromptIdProperty);
    // Boxes without the property, that is boxes not opened through QtUserPrompt::Show, are never
    // closed here.
    if (!id.isValid()) continue;
    if (id.toInt() == static_cast<int>(PromptId::kBusy)) box->done(QMessageBox::Ok);
    // Closing this box with Yes makes Show return kYes, as if the user had agreed.
    if (id.toInt() == static_cast<int>(PromptId::kStopJobAndQuit)) box->done(QMessageBox::Yes);
  }
}

std::optional<std::string> QtFileChooser::ChooseSaveFile(std::string_view initial) { return ChooseFile(initial, true); }

}  // namespace vexo
