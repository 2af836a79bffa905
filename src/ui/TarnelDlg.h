// The main window: the two files of every job, the mode, the status line and
// the buttons that open everything else.
#pragma once

#include <memory>
#include <string>

#include "core/ProgramState.h"
#include "core/StartUp.h"
#include "ui/Framework.h"

class QIcon;

namespace vexo {

// Control ids of the main window.
enum MainControl : int {
  IDC_ORIGINAL = 1001,
  IDC_BROWSE_FILE = 1002,
  IDC_RESULTING = 1003,
  IDC_ORIGINAL_GROUP = 1004,
  IDC_RESULTING_GROUP = 1005,
  IDC_KEY = 1006,
  IDC_SETTINGS = 1007,
  IDC_MINI_HELP = 1008,
  IDC_NOW = 1009,
  IDC_MODE = 1028,
  IDC_BROWSE_FOLDER = 1029,
  IDC_SAME_FOLDER = 1030,
  IDC_NOTE = 1032,
  IDC_STATUS = 1034,
  IDC_INFO = 1035,
  IDC_MASTER_HELP = 1040,
  IDC_RUN_DECRYPTED = 1042,
  IDC_ACTION_EMAIL = 1047,
  IDC_QUIT = 1,
  IDC_ABOUT_VERSION = 1043,
};

inline constexpr int IDM_ABOUTBOX = 0x10;

// The program's icon, drawn rather than loaded so it needs no file.
QIcon AppIcon();

class CAboutDlg : public CDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

 protected:
  void BuildUi() override;
  void DoDataExchange(DataExchange& dx) override;

 private:
  std::string m_version;
};

class CTarnelDlg : public CDialog {
  Q_OBJECT
 public:
  CTarnelDlg(ProgramState& state, UserPrompt& prompt, FileChooser& chooser, ProcessInputs inputs,
             QWidget* parent = nullptr);
  ~CTarnelDlg() override;

  // Handlers, public so that tests can drive them like a click would.
  void OnSysCommand(int id);
  void OnEncryptDecryptNow();
  void OnModeToggle();
  void OnKey();
  void OnSettings();
  void OnMiniHelp();
  void OnMasterHelp();
  void OnInfo();
  void OnBrowseForFile();
  void OnBrowseForFolder();
  void OnSameFolder();
  void OnChangeOriginal();
  void OnChangeResulting();
  void OnRunDecryptedFile();
  void OnActionEmail();

  ProgramState& state() { return state_; }

 protected:
  void BuildUi() override;
  void DoDataExchange(DataExchange& dx) override;
  bool OnInitDialog() override;

 private:
  void SetModeTexts();

  ProgramState& state_;
  UserPrompt& prompt_;
  FileChooser& chooser_;
  ProcessInputs inputs_;

  // Members exchanged with the controls, in this order.
  std::string m_original;
  std::string m_resulting;
  int m_sameFolder = 0;
  std::string m_note;
  std::string m_status;
};

}  // namespace vexo
