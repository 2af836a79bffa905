// The Key dialog: where a key is typed or loaded and put in force, saved
// under a nickname or deleted. The key in force lives in ProgramState; the
// dialog only shows it. What needs no widget is in app/KeyHandlers (the
// handlers and their messages) and keys/KeyStore (the key files).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/KeyHandlers.h"
#include "app/ProgramState.h"
#include "base/TextHelpers.h"
#include "base/UserPrompt.h"
#include "ui/Framework.h"

class QLayout;
class QLineEdit;
class QListWidget;

namespace vexo {

class CMinihelpDlg;

class CKeyDlg : public CDialog, public KeyDialogView {
  Q_OBJECT
 public:
  enum ControlId : int {
    IDC_KEY_OK = 1,
    IDC_KEY_CANCEL = 2,
    IDC_KEY_FIELD = 1011,
    IDC_KEY_MINI_HELP = 1013,
    IDC_CLEAR_KEY = 1014,
    IDC_KEY_BITS = 1015,
    IDC_KEY_INSTRUCTIONS = 1016,
    IDC_NICKNAME_LIST = 1017,
    IDC_KEY_GROUP = 1018,
    IDC_LOAD_GROUP = 1019,
    IDC_DELETE_NICK = 1020,
    IDC_NICKNAME_FIELD = 1021,
    IDC_SAVE_KEY = 1022,
    IDC_SAVE_GROUP = 1023,
    IDC_KEY_BITS_LABEL = 1024,
    IDC_SAVE_HINT = 1025,
    IDC_LIST_LABEL = 1027,
    IDC_SEE_KEY = 1033,
    IDC_NICKNAME_LABEL = 1038,
  };

  CKeyDlg(ProgramState& state, UserPrompt& prompt, const Clock& clock, QWidget* parent = nullptr);
  ~CKeyDlg() override;

  // Handlers, public so that tests can drive them as a click would.
  void OnChangeKey();
  void OnClearKey();
  void OnSeeKey();
  void OnSaveKeyNow();
  void OnDblclkNicknameList();
  void OnDeleteNick();
  void OnMiniHelp();

  // "Key In Force: home.key", "Key In Force: Typed (N Bits)" or "No Key In
  // Force": what the main window and this dialog's NickName label say.
  std::string KeyInForce() const;

  // Closes as OK does, without checking the key (after an automatic load).
  void CloseAfterAutoLoad() override;

  // What the key store asks of the dialog.
  void Transfer() override;
  void Refresh() override;
  void SetKeyField(std::string_view text) override;
  void SetBitsField(std::string_view text) override;
  void SetKeyMasked(bool masked) override;
  void FocusKeyField() override;
  void FocusNicknameField() override;
  void ResetList() override;
  void AddListItem(std::string_view text) override;
  int ListCurrentIndex() const override;
  bool ListItemText(int index, std::string& text) const override;

 protected:
  // Enter on the nickname list loads the key as a double-click does, for
  // keyboard users, and leaves the dialog open.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void BuildUi() override;
  void DoDataExchange(DataExchange& dx) override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  QWidget* BuildKeyGroup();
  QLayout* BuildKeyButtons();
  QWidget* BuildLoadGroup();
  QWidget* BuildSaveGroup();
  void FitToScreen();
  QWidget* saveGroup_ = nullptr;
  ProgramState& state_;
  UserPrompt& prompt_;
  const Clock& clock_;
  std::unique_ptr<CMinihelpDlg> m_textBrowser;  // this dialog's own Text Browser

  // Exchanged with control 1016; the other members come with KeyDialogView.
  std::string m_instructions;

  // The controls the handlers work on directly.
  QLineEdit* m_bitsEdit = nullptr;
  QLineEdit* m_nicknameEdit = nullptr;
  QListWidget* m_nicknameList = nullptr;
  QLineEdit* m_keyEdit = nullptr;

  // The key file whose key is the one in force (empty: typed, or none), and
  // whether the user has typed in the key field since a key was loaded or
  // saved.
  std::string key_file_in_force_;
  bool key_typed_ = false;
  void NoteKeyFromFile(bool from_file);
  void ShowKeyInForce();
};

}  // namespace vexo
