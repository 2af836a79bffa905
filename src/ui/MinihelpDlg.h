// The Text Browser: a read-only, fixed-pitch view of browser_text, used for
// the help files and the Info report.
#pragma once

#include <functional>
#include <string>

#include "app/ProgramState.h"
#include "base/UserPrompt.h"
#include "ui/Framework.h"

namespace vexo {

enum MinihelpControl : int {
  IDD_MINIHELP = 132,
  IDC_BROWSER_TEXT = 1031,
  IDC_BROWSER_CLOSE = 1,
  IDC_BROWSER_PAGE = 1044,  // a help page's HTML, shown instead of the text
};

class CMinihelpDlg : public CDialog {
  Q_OBJECT
 public:
  explicit CMinihelpDlg(ProgramState& state, QWidget* parent = nullptr);
  // Shows an HTML page, rendered, instead of browser_text; `base` is the
  // page's file, against which its links are read.
  void DoModalPage(const std::string& html, const std::string& base);

 protected:
  void BuildUi() override;
  void DoDataExchange(DataExchange& dx) override;
  bool OnInitDialog() override;

 private:
  ProgramState& state_;
  std::string m_text;
  std::string m_page;  // empty: the text is shown
  std::string m_pageBase;
};

// Hands `path` to the desktop's opener and watches it; when no opener can be
// started, or it ends in failure (no program for the file, say), `fallback`
// runs on the UI thread. The watch belongs to `owner`.
void OpenOrFallBack(QObject* owner, const std::string& path, std::function<void()> fallback);

// What every Mini Help button does: reads the help file and shows it in
// `browser` or hands it to the desktop's program, as use_notepad says; the
// browser shows it when that program cannot.
void RunMiniHelp(ProgramState& state, UserPrompt& prompt, CMinihelpDlg& browser, const char* file);

// The Master Help button: the page goes to the desktop's browser, or is
// rendered in `browser` when there is none.
void RunMasterHelp(ProgramState& state, UserPrompt& prompt, CMinihelpDlg& browser);

// The Info button: the report into browser_text, then the Text Browser.
void RunInfoReport(ProgramState& state, CMinihelpDlg& browser);

}  // namespace vexo
