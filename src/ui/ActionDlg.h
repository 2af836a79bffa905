// The Actions dialog: sends the RESULTING file by e-mail and runs Action 1
// on the two files of the main dialog, as often as wanted in one showing.
// Diagnostic is saved at the click; OK and Cancel only close.
#pragma once

#include "app/ProgramState.h"
#include "base/UserPrompt.h"
#include "ui/Framework.h"

namespace vexo {

enum ActionsControl : int {
  IDD_ACTIONS = 134,
  IDC_ACT_OK = 1,
  IDC_ACT_CANCEL = 2,
  IDC_ACT_EMAIL = 1048,
  IDC_ACT_EMAIL_LABEL = 1049,
  IDC_ACT_ACTION1 = 1050,
  IDC_ACT_ACTION2 = 1051,
  IDC_ACT_ACTION1_LABEL = 1052,
  IDC_ACT_ACTION2_LABEL = 1053,
  IDC_ACT_DIAGNOSTIC = 1064,
};

class CActionDlg : public CDialog {
  Q_OBJECT
 public:
  CActionDlg(ProgramState& state, UserPrompt& prompt, QWidget* parent = nullptr);

  // Handlers, public so that tests can drive them like a click would.
  void OnEmail();
  void OnAction1();
  void OnDiagnostic();

 protected:
  void BuildUi() override;
  void DoDataExchange(DataExchange& dx) override;
  bool OnInitDialog() override;

 private:
  ProgramState& state_;
  UserPrompt& prompt_;

  int m_diagnostic = 0;
};

}  // namespace vexo
