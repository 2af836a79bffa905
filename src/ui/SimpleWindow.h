// The simple window: one column from the mode to the result. Drop or
// choose files, type the key (twice when encrypting), press Enter. What is
// missing, a refused key character and every outcome are told in lines of
// the window, not in boxes. It runs over the same state, worker, settings,
// key store and dialogs as the main window, and does every job, one file or
// many, as one batch run.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "app/BatchRun.h"
#include "app/ProgramState.h"
#include "app/StartUp.h"
#include "app/WindowBatch.h"
#include "app/WorkerThread.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"
#include "base/UserPrompt.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTreeWidget;
class QDragEnterEvent;
class QDropEvent;
class QCloseEvent;
class QKeyEvent;
class QEvent;
class QLayout;

namespace vexo {

class CKeyDlg;
class CSetDlg;
class CMinihelpDlg;
class CActionDlg;

// The accessible names of the simple window's controls, in English; each is
// translated (Tr) where it is given to its control.
inline constexpr const char* kSimpleEncryptName = N_("Encrypt");
inline constexpr const char* kSimpleDecryptName = N_("Decrypt");
inline constexpr const char* kSimpleFilesName = N_("Files");
inline constexpr const char* kSimpleChooseName = N_("Choose Files");
inline constexpr const char* kSimpleKeyName = N_("Key");
inline constexpr const char* kSimpleKeyAgainName = N_("Key Again");
inline constexpr const char* kSimpleShowKeyName = N_("Show Key");
inline constexpr const char* kSimpleSavedKeysName = N_("Saved Keys");
inline constexpr const char* kSimpleSaveAsName = N_("Save As");
inline constexpr const char* kSimpleExistsName = N_("If The Output Exists");
inline constexpr const char* kSimpleProgressName = N_("Progress");
inline constexpr const char* kSimpleStopName = N_("Stop");

class SimpleWindow : public QDialog, public JobReportListener {
  Q_OBJECT
 public:
  // What happens to an output that exists already.
  enum class IfExists { kAsk, kReplace, kKeepBoth };

  // `clock` dates the headers (the system clock when null); `io` is how
  // jobs read and encipher (the program's bulk form when null).
  SimpleWindow(ProgramState& state, UserPrompt& prompt, FileChooser& chooser, ProcessInputs inputs,
               QWidget* parent = nullptr, const Clock* clock = nullptr, const JobIo* io = nullptr);
  ~SimpleWindow() override;

  // Starts the window (start-up unless done, the worker, the files named)
  // and runs it until it closes: QDialog's result, or kSwitchWindow.
  int Run();
  // Starts and shows the window without a loop of its own (tests).
  void ShowModeless();

  // Handlers, public so that tests can drive them as the user would.
  void ChooseFiles();
  // Files dropped or named: chosen, not started.
  void SetFiles(std::vector<std::string> paths);
  void SetMode(JobCode job);
  void SetIfExists(IfExists how);
  void StartJob();
  void StopJob();
  // The result line's ways out after an existing output refused the job.
  void ReplaceAndRetry();
  void KeepBothAndRetry();
  void OpenKeyDialog();
  void OpenSettings();
  void OpenActionEmail();
  void RunDecryptedFile();
  void OpenHelp();
  void OpenInfo();
  void OpenAbout();
  void ShowInFolder();
  // Closes the window asking for the main window instead.
  void SwitchToClassic();
  // SIGTERM, SIGHUP or SIGINT: the job stops, its unfinished file goes,
  // every box over the window closes and the window with it.
  void OnStopSignal(int signal_number);
  int EndedBySignal() const { return ended_by_signal_; }

  bool Running() const { return batch_ != nullptr; }
  std::vector<std::string> files() const;
  JobCode mode() const { return mode_; }
  ProgramState& state() { return state_; }

  // JobReportListener: on the worker thread; each queues its handling.
  void OnJobReport() override;
  void OnBatchReports() override;

  // The controls, for tests and screenshots.
  QPushButton* encryptButton() const { return encrypt_; }
  QPushButton* decryptButton() const { return decrypt_; }
  QPushButton* primaryButton() const { return primary_; }
  QPushButton* stopButton() const { return stop_; }
  QPushButton* replaceButton() const { return replace_now_; }
  QPushButton* keepBothButton() const { return keep_both_now_; }
  QLineEdit* keyField() const { return key_; }
  QLineEdit* keyAgainField() const { return key_again_; }
  QLineEdit* saveAsField() const { return save_as_; }
  QComboBox* savedKeys() const { return saved_; }
  QTreeWidget* filesView() const { return files_view_; }
  QLabel* hintLine() const { return hint_; }
  QLabel* strengthLine() const { return strength_; }
  QLabel* fileNote() const { return file_note_; }
  QLabel* resultLine() const { return result_; }
  QProgressBar* progressBar() const { return progress_; }
  QAction* showKeyAction() const { return show_key_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void reject() override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class LinePrompt;
  // A file or folder chosen, as looked at once when chosen.
  struct Chosen {
    std::string path;
    bool folder = false;
    std::int64_t length = 0;  // a file's
  };
  // Files and their bytes.
  struct Count {
    std::size_t files = 0;
    std::int64_t bytes = 0;
  };
  struct Counts {
    Count given_plain, given_sealed;  // files named
    Count plain, sealed;              // files found in the folders named
  };

  void BuildUi();
  QLayout* BuildModeRow();
  void BuildFilesArea();
  QLayout* BuildKeyGrid();
  void BuildExistsRow();
  void BuildJobArea();
  QLayout* BuildResultArea();
  void BuildKeyboard();
  void BuildMenu();
  void StartUp();
  void OnKeyEdited();
  void OnSavedKeyChosen(int index);
  void FillSavedKeys();
  // The key of the state in force shown in the key field (after the Key
  // dialog, or when the window opens).
  void TakeKeyInForce();
  // A .vxo file whose header names a saved key: that key is loaded.
  void OfferKeyFromHeader();
  void FillFilesView();
  std::string OutputFor(const Chosen& given) const;
  // One file was chosen, and no folder.
  bool OneFile() const;
  // Loads the saved key of that key file into the field; `line` says so, or
  // why it could not be loaded.
  bool TakeSavedKey(const std::string& file_name, std::string& line);
  // The files the job in the mode takes, and their bytes.
  std::size_t FileCount() const;
  std::int64_t FileBytes() const;
  // Puts every control in the state the window is in.
  void Refresh();
  void ShowLine(QLabel* line, const std::string& text);
  // The key in the field becomes the key in force, as the Key dialog would
  // make it: an empty field leaves none, a refused key changes nothing.
  void PutKeyInForce();
  bool SaveKeyIfAsked();
  void OnJobDone(bool final);
  void TakeBatchReports();
  void EndRun(std::string summary);
  bool ConfirmQuit();
  void StopThreads();

  ProgramState& state_;
  UserPrompt& prompt_;
  FileChooser& chooser_;
  ProcessInputs inputs_;
  SystemClock system_clock_;
  const Clock& clock_;
  const JobIo io_;

  std::unique_ptr<CKeyDlg> key_dialog_;
  std::unique_ptr<CMinihelpDlg> text_browser_;
  std::unique_ptr<CSetDlg> settings_;
  std::unique_ptr<CActionDlg> action_dialog_;
  std::unique_ptr<LinePrompt> lines_;
  std::unique_ptr<WorkerThread> worker_;
  std::unique_ptr<WindowBatch> batch_;
  bool started_ = false;
  bool stopping_ = false;
  bool closing_ = false;  // the window closes for good
  int ended_by_signal_ = 0;

  std::vector<Chosen> chosen_;
  Counts counts_;
  JobCode mode_ = kEncryptJob;
  IfExists if_exists_ = IfExists::kAsk;
  // The key in the field came from the saved keys (or the Key dialog): it
  // need not be typed again. Its key file's name, when known.
  bool key_from_store_ = false;
  std::string key_file_;
  // What each file of the run became.
  std::vector<BatchFileOutcome> outcomes_;
  std::string last_written_;
  // Whether the last run was refused for an existing output.
  bool output_existed_ = false;

  QPushButton* encrypt_ = nullptr;
  QPushButton* decrypt_ = nullptr;
  QLabel* drop_area_ = nullptr;
  QPushButton* choose_ = nullptr;
  QTreeWidget* files_view_ = nullptr;
  QLineEdit* key_ = nullptr;
  QAction* show_key_ = nullptr;
  QComboBox* saved_ = nullptr;
  QLabel* key_again_label_ = nullptr;
  QLineEdit* key_again_ = nullptr;
  QLabel* save_as_label_ = nullptr;
  QLineEdit* save_as_ = nullptr;
  QButtonGroup* exists_group_ = nullptr;
  QWidget* exists_row_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* strength_ = nullptr;
  QLabel* file_note_ = nullptr;
  QPushButton* primary_ = nullptr;
  QWidget* progress_row_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* rate_ = nullptr;
  QPushButton* stop_ = nullptr;
  QLabel* result_ = nullptr;
  QScrollArea* result_area_ = nullptr;  // scrolls the result
  QLabel* result_note_ = nullptr;
  QPushButton* show_folder_ = nullptr;
  QPushButton* replace_now_ = nullptr;
  QPushButton* keep_both_now_ = nullptr;
};

}  // namespace vexo
