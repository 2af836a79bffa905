// Our small dialog layer on Qt: modal run, data exchange between members and
// controls in both directions, controls found by their numeric id, message
// boxes and file choosers behind the core's interfaces.
#pragma once

#include <QDialog>
#include <QString>

#include <map>
#include <string>
#include <vector>
#include <string_view>

#include "base/UserPrompt.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class QMimeData;

namespace vexo {

// The property of a message box that holds its prompt id.
inline constexpr const char* kPromptIdProperty = "vexoPromptId";

// Bytes of the program (UTF-8 on Linux) to and from Qt's strings. Line breaks
// are "\r\n" inside the program and "\n" on screen.
QString ToQ(std::string_view bytes);
std::string FromQ(const QString& text);

// Direction of one data exchange: members to controls (refresh) or controls
// to members (transfer).
struct DataExchange {
  bool save;  // true: controls -> members
};

void DDX_Text(DataExchange& dx, QLineEdit* edit, std::string& member);
void DDX_Text(DataExchange& dx, QPlainTextEdit* edit, std::string& member);
void DDX_Text(DataExchange& dx, QLabel* label, std::string& member);
void DDX_Check(DataExchange& dx, QAbstractButton* box, int& member);
// The text of the current list item (empty when none is selected).
void DDX_LBString(DataExchange& dx, QListWidget* list, std::string& member);

class CDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CDialog(QWidget* parent = nullptr);
  ~CDialog() override;

  // Builds the controls on first use, runs OnInitDialog and the modal loop.
  // Returns QDialog::Accepted or Rejected (callers never need it).
  int DoModal();
  // Shows the dialog without a modal loop (tests and the main window).
  void ShowModeless();

  // save = true: controls to members; false: members to controls.
  void UpdateData(bool save);

  // The control with the given id (nullptr when there is none).
  QWidget* Control(int id) const;
  template <class T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }
  void SetDlgItemText(int id, std::string_view text);
  std::string GetDlgItemText(int id) const;

 protected:
  // Creates the controls once; register each with Bind(id, widget).
  virtual void BuildUi() = 0;
  virtual void DoDataExchange(DataExchange& dx);
  // Runs at every showing after the members went to the controls.
  virtual bool OnInitDialog();
  virtual void OnOK();      // transfer, then close with OK
  virtual void OnCancel();  // close without a transfer

  void EndDialog(int result);
  // `accessible_name`, when given, is already in the user's language.
  void Bind(int id, QWidget* widget, std::string_view accessible_name = {});
  void EnsureUi();
  // The dialog's least width: its whole title, and its controls uncut.
  void KeepMinimumWidth();

  // Esc and the close box reach OnCancel; Enter reaches the default button.
  void reject() override;
  void accept() override;

 private:
  std::map<int, QWidget*> controls_;
  bool ui_built_ = false;
  int title_width_ = 0;
  bool ending_ = false;
};

// A push button that Enter in another control never presses; "\r\n" in
// its text breaks the line. `text` is already in the user's language.
QPushButton* MakeButton(std::string_view text, QWidget* parent);

// Message boxes with QMessageBox. Text and caption are shown in the user's
// language, also when a caller hands over a marked English constant as it is;
// the buttons are Qt's own, in Qt's translation.
class QtUserPrompt final : public UserPrompt {
 public:
  BoxResult Show(PromptId id, std::string_view text, std::string_view caption, BoxStyle style) override;
};

// Qt's own file dialogs.
class QtFileChooser final : public FileChooser {
 public:
  std::optional<std::string> ChooseOpenFile(std::string_view initial) override;
  std::optional<std::string> ChooseSaveFile(std::string_view initial) override;
  std::vector<std::string> ChooseOpenFiles(std::string_view initial) override;
};

// Closes the boxes that speak of a running job once it has ended: Busy is
// closed as OK, the question whether to stop it and quit as Yes.
void CloseBoxesAboutTheJob();

// The files dropped, as local paths; `refused` gets the first address that
// is not a file on this computer.
std::vector<std::string> DroppedLocalPaths(const QMimeData* data, QString& refused);

// Closes every dialog and box open over `window` (all of them when null) as
// No or Cancel would: nobody may be there to answer (a logout).
void CloseDialogsOver(QWidget* window);

}  // namespace vexo
