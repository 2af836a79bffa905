// The Text Browser: a read-only, fixed-pitch view of browser_text, used for
// the help files and the Info report.
#pragma once

#include <string>

#include "app/ProgramState.h"
#include "base/UserPrompt.h"
#include "ui/Framework.h"

namespace vexo {

enum MinihelpControl : int {
  IDD_MINIHELP = 132,
  IDC_BROWSER_TEXT = 1031,
  IDC_BROWSER_CLOSE = 1,
};

class CMinihelpDlg : public CDialog {
  Q_OBJECT
 public:
  explicit CMinihelpDlg(ProgramState& state, QWidget* parent = nullptr);

 protected:
  void BuildUi() override;
  void DoDataExchange(DataExchange& dx) override;
  bool OnInitDialog() override;

 private:
  ProgramState& state_;
  std::string m_text;
};

// What every Mini Help button does: reads the help file and shows it in
// `browser` or hands it to the desktop's program, as use_notepad says.
void RunMiniHelp(ProgramState& state, UserPrompt& prompt, CMinihelpDlg& browser, const char* file);

// The Info button: the report into browser_text, then the Text Browser.
void RunInfoReport(ProgramState& state, CMinihelpDlg& browser);

}  // namespace vexo
