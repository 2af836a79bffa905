#include "ui/MinihelpDlg.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Help.h"
#include "app/InfoReport.h"

namespace vexo {

CMinihelpDlg::CMinihelpDlg(ProgramState& state, QWidget* parent) : CDialog(parent), state_(state) {}

void CMinihelpDlg::BuildUi() {
  setWindowTitle(QStringLiteral("[ 3 ]  Text Browser"));

  auto* text = new QPlainTextEdit(this);
  Bind(IDC_BROWSER_TEXT, text, "Text Browser");
  text->setReadOnly(true);
  // Help files and the report are laid out in columns: keep every line
  // whole and let the box scroll sideways instead.
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Keyboard users can still move through the text and select it.
  text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setDefault(true);
  Bind(IDC_BROWSER_CLOSE, close);
  connect(close, &QPushButton::clicked, this, [this] { OnOK(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text, 1);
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
  m_text = state_.browser_text.str();
  UpdateData(false);
  if (auto* text = ControlAs<QPlainTextEdit>(IDC_BROWSER_TEXT)) {
    text->moveCursor(QTextCursor::Start);
    text->setFocus();
  }
  return true;
}

void RunMiniHelp(ProgramState& state, UserPrompt& prompt, CMinihelpDlg& browser, const char* file) {
  if (ShowMiniHelp(state, prompt, file) == MiniHelpResult::kShowTextBrowser) browser.DoModal();
}

void RunInfoReport(ProgramState& state, CMinihelpDlg& browser) {
  WriteInfoReport(state);
  browser.DoModal();
}

}  // namespace vexo
