// The main window: the two files of every job, the mode, the status line and
// the buttons that open everything else.
#pragma once

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/WorkerThread.h"
#include "app/DropRun.h"
#include "app/WindowBatch.h"
#include "app/FileSide.h"
#include "app/ProgramState.h"
#include "app/RequestCycle.h"
#include "app/StartUp.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"
#include "ui/Framework.h"

class QIcon;
class QGridLayout;
class QLayout;
class QKeyEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QDragLeaveEvent;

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
  // The running job: its share done, speed and time left, and Cancel.
  IDC_PROGRESS = 1050,
  IDC_PROGRESS_TEXT = 1051,
  IDC_CANCEL_JOB = 1052,
  IDC_ABOUT = 1053,
  // Which key is in force; what the last job wrote, and where.
  IDC_KEY_IN_FORCE = 1054,
  IDC_RESULT = 1055,
  IDC_SHOW_IN_FOLDER = 1056,
  IDC_RESULT_NOTE = 1057,
};

// The texts below are English and marked; each is translated (Tr) where it
// is shown.
// The names of the labels that show a value; each label's accessible name
// is its name followed by the value.
inline constexpr const char* kKeyInForceName = N_("Key In Force");
inline constexpr const char* kResultName = N_("Last RESULTING File");
inline constexpr const char* kResultNoteName = N_("Key Not Checked");
inline constexpr const char* kRateName = N_("Speed And Time Left");

// What the empty ORIGINAL field says.
inline constexpr std::string_view kOriginalFieldPlaceholder = N_("Drop A File Here Or Browse For File");
// Show In Folder when neither the file manager nor the opener could.
inline constexpr std::string_view kShowFolderFailedCaption = N_("Cannot Show The Folder");

// The question before the window closes while a job runs.
inline constexpr std::string_view kQuitDuringJobText =
    N_("A File Is Still Being Processed. Stop It And Quit?\r\n\r\n"
       "The Unfinished RESULTING File Will Be Removed; The ORIGINAL File Is Not Touched.");
inline constexpr std::string_view kQuitDuringJobCaption = N_("Stop The Job And Quit?");

inline constexpr int IDM_ABOUTBOX = 0x10;

// The program's icon, drawn rather than loaded so it needs no file.
QIcon AppIcon();

// Every start-up step, with a box for each notice it leaves (a refused
// folder or setting): what a window does first unless the program did it
// before choosing the window.
void RunWindowStartUp(ProgramState& state, const ProcessInputs& inputs, UserPrompt& prompt);

// What a window returns when the user asked for the other window.
inline constexpr int kSwitchWindow = 2;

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

class PumpThread;
class CSetDlg;
class CMinihelpDlg;
class CKeyDlg;
class CActionDlg;

class CTarnelDlg : public CDialog, public MainView, public JobReportListener, public FileSideView {
  Q_OBJECT
 public:
  // `clock` dates the headers of encrypted files (the system clock when
  // null); `io` is how jobs read and encipher (the program's bulk form when
  // null).
  CTarnelDlg(ProgramState& state, UserPrompt& prompt, FileChooser& chooser, ProcessInputs inputs,
             QWidget* parent = nullptr, const Clock* clock = nullptr, const JobIo* io = nullptr);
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
  void OnOriginalEditingFinished();
  void OnRunDecryptedFile();
  void OnActionEmail();
  void OnCancelJob();
  void OnAbout();
  // Shows the last job's RESULTING file in the file manager.
  void OnShowInFolder();
  // Files dropped on the window (local paths): one becomes the ORIGINAL,
  // several are encrypted or decrypted one after another.
  void OnDropPaths(const std::vector<std::string>& paths);
  // The request cycle's tick and the worker's report, on the UI thread.
  // `final` is the report of the job's end.
  void OnRequestTick();
  void OnJobDone(bool final = true);
  // A job raised or running.
  bool JobBusy() const;
  // SIGTERM, SIGHUP or SIGINT (StopSignalWatch): as Quit answered Yes while
  // a job runs, without asking: the job stops, its unfinished file goes,
  // then every box open over the window and the window itself close.
  void OnStopSignal(int signal_number);
  // The signal that closed the window, or 0.
  int EndedBySignal() const { return ended_by_signal_; }
  // The pump's ticks taken so far (for tests: a batch waits for none).
  std::size_t TicksTaken() const { return ticks_taken_; }
  // A job raised or running, or a drop's batch under way: what the job is
  // about cannot be changed.
  bool Locked() const;

  // MainView: the status line, then a refresh of the dialog.
  void ShowStatus(std::string_view text) override;
  // JobReportListener: called on the worker thread; queues OnJobDone.
  void OnJobReport() override;
  void OnBatchReports() override;

  // FileSideView: the exchanged members of the file side.
  std::string& Original() override { return m_original; }
  std::string& Resulting() override { return m_resulting; }
  int& SameFolder() override { return m_sameFolder; }
  void Refresh() override { UpdateData(false); }
  void Transfer() override { UpdateData(true); }
  void SetModeTexts(int mode) override;

  ProgramState& state() { return state_; }
  CKeyDlg& keyDialog() { return *m_keyDlg; }

 protected:
  void BuildUi() override;
  void DoDataExchange(DataExchange& dx) override;
  bool OnInitDialog() override;
  // Quit and the close box ask first while a job runs; Escape then does nothing.
  void OnOK() override;
  void OnCancel() override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;

 private:
  QWidget* BuildOriginalGroup();
  QWidget* BuildResultingGroup();
  QLayout* BuildJobRow();
  QLayout* BuildResultRow();
  void BuildShortcuts();
  void SetTabOrder();
  void PlaceButtons(bool below);
  // Each Browse button above its field, or beside it (short screens).
  void PlaceBrowseButtons(bool beside);
  void FitToScreen();
  QLayout* BuildCommandRow();
  QWidget* BuildStatusLine();
  QLayout* BuildButtonColumn();
  bool ConfirmQuit();
  void UpdateJobControls(bool final);
  // Enables what the job is about, or disables it while Locked().
  void UpdateLock();
  // The result area after a job ends (empty while one runs).
  void ShowResult(bool running);
  void ShowKeyInForce();
  // While files are dragged over the window, the ORIGINAL field shows it
  // takes them.
  void ShowDropTarget(bool on);
  // Runs a dialog-opening handler and gives the focus back to `id`.
  void ReturnFocusTo(int id);
  void StartBatch(const std::vector<std::string>& dropped);
  void EndBatch(std::string summary);
  void TakeBatchReports();
  void StartThreads();
  void StopThreads();
  void EndAfterStopSignal();
  void SendTick();  // on the pump's thread

  ProgramState& state_;
  UserPrompt& prompt_;
  FileChooser& chooser_;
  ProcessInputs inputs_;
  SystemClock system_clock_;
  const Clock& clock_;
  const JobIo io_;

  // The dialogs the main window owns, created with it and kept for its life,
  // so each keeps its values from one opening to the next.
  std::unique_ptr<CKeyDlg> m_keyDlg;
  std::unique_ptr<CMinihelpDlg> m_textBrowser;
  std::unique_ptr<CSetDlg> m_setDlg;
  std::unique_ptr<CActionDlg> m_actionDlg;

  std::unique_ptr<PumpThread> pump_;
  std::unique_ptr<WorkerThread> worker_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> ticks_in_flight_{0};

  // Dropped files done as one batch, from the drop until its summary:
  // their outputs are flushed, renamed and synced together by the worker,
  // and one bar shows them all.
  std::unique_ptr<WindowBatch> batch_;
  bool original_edited_ = false;        // typed into since editing last ended
  bool job_shown_running_ = false;      // the progress row shows a job
  int ended_by_signal_ = 0;
  std::size_t ticks_taken_ = 0;
  int tick_depth_ = 0;  // ticks on the UI thread's stack (a box open in one)
  bool drop_shown_ = false;             // the window shows it takes a drag
  QGridLayout* buttons_ = nullptr;      // the right-hand buttons
  QElapsedTimer job_clock_;
  // Members exchanged with the controls, in this order.
  std::string m_original;
  std::string m_resulting;
  int m_sameFolder = 0;
  std::string m_note;
  std::string m_status;
};

}  // namespace vexo
