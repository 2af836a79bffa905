#include "ui/MinihelpDlg.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

#include "app/Help.h"
#include "app/InfoReport.h"
#include "base/Translate.h"
#include "platform/Process.h"
#include "ui/Desktop.h"

namespace vexo {

CMinihelpDlg::CMinihelpDlg(ProgramState& state, QWidget* parent) : CDialog(parent), state_(state) {}

void CMinihelpDlg::BuildUi() {
  // TRANSLATORS: The [ 3 ] numbers the program's windows; keep it.
  setWindowTitle(ToQ(_("[ 3 ]  Text Browser")));

  auto* text = new QPlainTextEdit(this);
  Bind(IDC_BROWSER_TEXT, text, _("Text Browser"));
  text->setReadOnly(true);
  // Help files and the report are laid out in columns: keep every line
  // whole and let the box scroll sideways instead.
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Keyboard users can still move through the text and select it.
  text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

  // Help pages, when no desktop browser shows them; links inside the page
  // are followed here, others go to the desktop.
  auto* page = new QTextBrowser(this);
  Bind(IDC_BROWSER_PAGE, page, _("Help Page"));
  page->setOpenExternalLinks(true);
  page->hide();

  // TRANSLATORS: The letter after & is pressed with Alt; Close is the only
  // button of the Text Browser.
  auto* close = new QPushButton(ToQ(_("&Close")), this);
  close->setDefault(true);
  Bind(IDC_BROWSER_CLOSE, close);
  connect(close, &QPushButton::clicked, this, [this] { OnOK(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text, 1);
  layout->addWidget(page, 1);
  layout->addLayout(buttons);

  // Room for about 80 columns and 20 lines of the fixed font.
  const QFontMetrics fm(text->font());
  resize(fm.horizontalAdvance(QLatin1Char('M')) * 84 + 40, fm.lineSpacing() * 22 + 60);
}

void CMinihelpDlg::DoDataExchange(DataExchange& dx) {
  DDX_Text(dx, ControlAs<QPlainTextEdit>(IDC_BROWSER_TEXT), m_text);
}

bool CMinihelpDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* text = ControlAs<QPlainTextEdit>(IDC_BROWSER_TEXT);
  auto* page = ControlAs<QTextBrowser>(IDC_BROWSER_PAGE);
  const bool showing_page = !m_page.empty();
  text->setVisible(!showing_page);
  page->setVisible(showing_page);
  if (showing_page) {
    page->setSearchPaths({QUrl::fromLocalFile(ToQ(m_pageBase)).adjusted(QUrl::RemoveFilename).toLocalFile()});
    page->setHtml(QString::fromUtf8(m_page.data(), static_cast<qsizetype>(m_page.size())));
    page->setFocus();
    return true;
  }
  m_text = state_.browser_text.str();
  UpdateData(false);
  text->moveCursor(QTextCursor::Start);
  text->setFocus();
  return true;
}

void CMinihelpDlg::DoModalPage(const std::string& html, const std::string& base) {
  m_page = html.empty() ? std::string(" ") : html;
  m_pageBase = base;
  DoModal();
  m_page.clear();
  m_pageBase.clear();
}

void OpenOrFallBack(QObject* owner, const std::string& path, std::function<void()> fallback) {
  std::unique_ptr<WatchedProgram> opener = OpenWatched(path);
  if (!opener) {
    fallback();
    return;
  }
  WatchProgram(owner, std::move(opener), [fallback = std::move(fallback)](int) { fallback(); });
}

void RunMiniHelp(ProgramState& state, UserPrompt& prompt, CMinihelpDlg& browser, const char* file) {
  std::string path;
  switch (ShowMiniHelp(state, prompt, file, path)) {
    case MiniHelpResult::kFailed:
      return;
    case MiniHelpResult::kShowTextBrowser:
      browser.DoModal();
      return;
    case MiniHelpResult::kOpenWithProgram: {
      // browser_text already holds the file; the browser shows it if no
      // program does.
      QPointer<CMinihelpDlg> shown(&browser);
      OpenOrFallBack(&browser, path, [shown] {
        if (shown) shown->DoModal();
      });
      return;
    }
  }
}

void RunMasterHelp(ProgramState& state, UserPrompt& prompt, CMinihelpDlg& browser) {
  const std::string path = FindMasterHelp(state, prompt);
  if (path.empty()) return;
  QPointer<CMinihelpDlg> shown(&browser);
  UserPrompt* asked = &prompt;
  OpenOrFallBack(&browser, path, [shown, asked, path] {
    if (!shown) return;
    const std::optional<std::string> html = ReadHelpPage(path);
    if (!html) {
      asked->MessageBox(_("Can't Read The Master Help File."), path, BoxStyle::kOk);
      return;
    }
    shown->DoModalPage(*html, path);
  });
}

void RunInfoReport(ProgramState& state, CMinihelpDlg& browser) {
  WriteInfoReport(state);
  browser.DoModal();
}

}  // namespace vexo
