// The one program-wide record. Owned by the application (or by a test) and
// passed by reference to whatever needs it; there is no global instance.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/FixedText.h"
#include "container/FileHeader.h"
#include "app/FileRequest.h"
#include "container/FileJob.h"
#include "keys/KeyText.h"
#include "settings/Settings.h"

namespace vexo {

// A job's report: the status line and the message box made from it, its
// progress, and the job it speaks of. The worker hands it to the UI thread
// under one lock so that no text is read while it is written; vexo gets it
// straight from the runner.
struct JobReport {
  std::string status_text;
  std::string job_message_text;
  std::string job_message_caption;
  // The running job's progress: bytes done of bytes in all (0 of 0 before
  // the first report), and the last finished job's result.
  std::int64_t bytes_done = 0;
  std::int64_t bytes_total = 0;
  JobResult last_result = JobResult::kOk;

  // The last finished job itself (kNoJob before the first has ended).
  JobCode job = kNoJob;
  std::string original_path;
  std::string resulting_path;
  JobFailure failure = JobFailure::kNone;
  JobOutcome outcome;  // all the job told of its end
  // A decrypt whose file had nothing to tell a wrong key by (no fill bytes,
  // or no block at all): the result may be meaningless if the key was wrong.
  bool key_unchecked = false;
  // The result went to a descriptor (standard output) as it was made.
  bool to_descriptor = false;
};

// The values of request_code and mode (job_code's are JobCode's).
enum RequestCode : std::int32_t { kNoRequest = 0, kEncryptRequest = 1, kDecryptRequest = 2 };
enum Mode : std::int32_t { kDecryptMode = 0, kEncryptMode = 1 };

// The settings fields (base_folder, settings_folder, the settings file paths
// and the values read from them) come from SettingsRecord, so the settings
// functions take the state as it is.
struct ProgramState : SettingsRecord {
  ProgramState() = default;
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

  // Folders and paths, set once by start-up. Folders end with '/'.
  FixedText<1000> current_dir;
  FixedText<2000> env_base;
  FixedText<1000> help_folder;
  // Where help files are looked for when help_folder lacks one, best first
  // (each ends with '/'); set at start-up.
  std::vector<std::string> help_fallbacks;
  FixedText<1000> keys_folder;
  FixedText<2000> log_folder;

  // The batch file Action 1 writes, beside the settings files.
  FixedText<1000> process_cmd_path;

  // The default mail client's command line as View Default Client found it.
  FixedText<1000> default_client_cmd;
  // What the Text Browser shows: a help file or the Info report.
  FixedText<20000> browser_text;

  // Command line, set once by start-up.
  FixedText<3000> cmdline_initial;
  FixedText<2000> cmdline;
  std::array<FixedText<1000>, 8> cmdline_params;  // P01..P08
  FixedText<1000> file_to_decrypt;

  // The ORIGINAL and RESULTING files and the mode (1 encrypt, 0 decrypt).
  std::int32_t mode = kEncryptMode;
  FixedText<1000> original_path;
  FixedText<1000> original_name;
  std::int32_t original_length = 0;
  FixedText<1000> resulting_path;
  FixedText<1000> resulting_name;
  FixedText<1000> resulting_path_saved;

  // Keys.
  FixedText<1000> key_text;
  KeyCheckCode key_check_result = KeyCheckCode::kEmpty;
  std::int32_t show_key = 0;
  FixedText<1000> nickname;
  FixedText<1000> nickname_read;
  FixedText<1000> master_key_text;
  std::int32_t master_key_length = 0;
  std::int32_t auto_key_load = 0;
  FixedText<1000> auto_load_error;

  // Request cycle and the job hand-off.
  std::int32_t request_code = 0;
  std::int32_t show_decryption_status = 0;
  // The one hand-off to the worker: every input below is written first, then
  // job_code with release; the worker loads it with acquire.
  std::atomic<std::int32_t> job_code{0};
  // True from the moment the worker takes a job until its outcome is written;
  // the request cycle refuses a new request meanwhile.
  std::atomic<bool> job_running{false};
  FixedText<1000> job_key_text;
  // What an encrypt job writes as the header's nickname: the nickname in
  // force only when the key in force is the one saved under it, else empty
  // (set by the request, HeaderNicknameFor of app/KeyHandlers).
  FixedText<1000> header_nickname;
  std::int32_t header_length = 0;
  std::int32_t pad_length = 0;
  // The user agreed to have an existing RESULTING replaced by the finished file.
  bool replace_resulting = false;

  // The status line and the worker's message box. The worker writes them and
  // the UI thread reads them, always under report_mutex (see Set/Get below).
  FixedText<600> status_text;
  FixedText<1000> job_message_text;
  FixedText<1000> job_message_caption;
  std::int64_t job_bytes_done = 0;   // under report_mutex
  std::int64_t job_bytes_total = 0;  // under report_mutex
  JobResult last_job_result = JobResult::kOk;  // under report_mutex
  JobReport finished_job;              // under report_mutex: the last job's own report
  mutable std::mutex report_mutex;

  // The hand-off: RaiseJob copies the job's inputs under job_mutex, then
  // stores job_code (release); the worker, having seen job_code, takes the
  // copy under the same lock (TakeJobInput).
  void RaiseJob(JobCode code, const JobInput& input);
  JobInput TakeJobInput() const;
  // Once the job's runner has its own copy: the state's copies of the job's
  // key (job_key_text and the handed-over input's) are wiped.
  void WipeJobKeys();
  mutable std::mutex job_mutex;
  JobInput job_input;  // under job_mutex

  // Thread-safe access to the three report texts.
  void SetStatus(std::string_view text);
  void SetJobMessage(std::string_view text, std::string_view caption);
  void SetJobProgress(std::int64_t done, std::int64_t total);
  void SetLastJobResult(JobResult result);
  // The end of a job: its status line, message, result and identity at once.
  void SetFinishedJob(const JobReport& report);
  JobReport TakeReportCopy() const;
};

}  // namespace vexo
