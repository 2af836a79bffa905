// The Settings dialog: how help is shown, how the Email command sends, the
// Action 1 command and whether it runs through a batch file. Check boxes
// take effect and are saved at the click; the four text boxes only on OK.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/ProgramState.h"
#include "base/UserPrompt.h"
#include "ui/Framework.h"

namespace vexo {

enum SettingsControl : int {
  IDD_SETTINGS = 133,
  IDC_SET_OK = 1,
  IDC_SET_CANCEL = 2,
  IDC_SET_MINIHELP = 1039,
  IDC_SET_USE_NOTEPAD = 1041,
  IDC_SET_USE_SIMPLE_WINDOW = 1066,
  IDC_SET_USE_MAPI = 1044,
  IDC_SET_USE_EMAIL_CLIENT = 1045,
  IDC_SET_EMAIL_COMMAND = 1046,
  IDC_SET_EMAIL_SWITCHES = 1054,
  IDC_SET_COMMAND_LABEL = 1055,
  IDC_SET_SWITCHES_LABEL = 1056,
  IDC_SET_VIEW_DEFAULT_CLIENT = 1057,
  IDC_SET_LOAD_DEFAULT_CLIENT = 1058,
  IDC_SET_DEFAULT_CLIENT_LINE = 1059,
  IDC_SET_A1_COMMAND = 1060,
  IDC_SET_A1_SWITCHES = 1061,
  IDC_SET_A1_COMMAND_LABEL = 1062,
  IDC_SET_A1_SWITCHES_LABEL = 1063,
  IDC_SET_USE_PROCESS_CMD = 1065,
};

class CMinihelpDlg;

class CSetDlg : public CDialog {
  Q_OBJECT
 public:
  CSetDlg(ProgramState& state, UserPrompt& prompt, QWidget* parent = nullptr);
  ~CSetDlg() override;

  // Handlers, public so that tests can drive them like a click would.
  void OnMiniHelp();
  void OnUseNotepad();
  void OnUseSimpleWindow();
  void OnUseMapi();
  void OnUseEmailClient();
  void OnViewDefaultClient();
  void OnLoadDefaultClient();
  void OnUseProcessCmd();

 protected:
  void BuildUi() override;
  void DoDataExchange(DataExchange& dx) override;
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  struct TextRow {
    QLabel* label;
    QLineEdit* box;
  };
  // `label` and `box_name` are already in the user's language.
  TextRow MakeTextRow(std::string_view label, int label_id, int box_id, std::string_view box_name, QWidget* parent);
  QWidget* BuildEmailGroup();
  QWidget* BuildActionsGroup();
  ProgramState& state_;
  UserPrompt& prompt_;
  std::unique_ptr<CMinihelpDlg> m_textBrowser;  // this dialog's own Text Browser

  // One value per control, exchanged in this order.
  int m_useNotepad = 0;
  int m_useSimpleWindow = 0;
  int m_useMapi = 0;
  int m_useEmailClient = 0;
  std::string m_defaultClient;  // kept from one showing to the next
  std::string m_switches;
  std::string m_command;
  std::string m_a1Command;
  std::string m_a1Switches;
  int m_useProcessCmd = 0;
};

}  // namespace vexo
