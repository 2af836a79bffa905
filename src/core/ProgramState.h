// The one program-wide record. Owned by the application (or by a test) and
// passed by reference to whatever needs it; there is no global instance.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/FixedText.h"

namespace vexo {

inline constexpr const char* kVersionText = "1.1.0.1";
// Largest file length any file operation accepts (compared as 64-bit).
inline constexpr std::int64_t kFileLengthLimit = 2000000501;
// Largest ORIGINAL length an encrypt request accepts (32-bit signed).
inline constexpr std::int32_t kEncryptLengthLimit = 2000000500;

// The status line and the worker's message box, handed from the worker to the
// UI thread under one lock so that no text is read while it is written.
struct JobReport {
  std::string status_text;
  std::string job_message_text;
  std::string job_message_caption;
};

// Everything a job reads, copied out of the state when the request cycle
// hands the job over, so that nothing the UI thread changes afterwards (a
// path typed, a key saved) can reach a job that is taken or running.
struct JobInput {
  std::string original_path;
  std::string resulting_path;
  std::string key_text;       // job_key_text: 64 characters (shorter is filled with '0')
  std::string nickname;       // encrypt: header nickname=
  std::string original_name;  // encrypt: header orig_file_name=
  // encrypt: orig_file_length= and the pad length; decrypt: the header's
  // orig_file_length=, which the payload must match.
  std::int32_t original_length = 0;
  std::int32_t header_length = 0;    // decrypt: L, where the payload starts
  std::int32_t pad_length = 0;       // decrypt: fill bytes in the last block
  bool replace_existing = false;     // the user agreed to replace an existing RESULTING
};

struct ProgramState {
  ProgramState() = default;
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

  // Folders and paths, set once by start-up. Folders end with '/'.
  FixedText<1000> current_dir;
  FixedText<2000> env_base;
  FixedText<2000> base_folder;
  FixedText<1000> help_folder;
  FixedText<1000> settings_folder;
  FixedText<1000> keys_folder;
  FixedText<2000> log_folder;

  // Full paths of the settings files.
  FixedText<1000> process_cmd_pref_path;
  FixedText<1000> process_cmd_path;
  FixedText<1000> email_pref_path;
  FixedText<1000> alternate_email_cmd_base_path;
  FixedText<1000> alternate_email_cmd_switches_path;
  FixedText<1000> a1_cmd_base_path;
  FixedText<1000> a1_cmd_switches_path;
  FixedText<1000> ema1_diagnostic_path;
  FixedText<1000> notepad_path;

  // Settings values.
  std::int32_t process_cmd_pref = 0;
  std::int32_t email_pref = 0;
  std::int32_t ema1_diagnostic = 0;
  std::int32_t use_notepad = 1;
  FixedText<1000> a1_cmd_base;
  FixedText<1000> a1_cmd_switches;
  FixedText<1000> browse_directory;
  FixedText<1000> browse_directory2;
  FixedText<1000> default_client_cmd;
  FixedText<20000> browser_text;

  // Command line, set once by start-up.
  FixedText<3000> cmdline_initial;
  FixedText<2000> cmdline;
  std::array<FixedText<1000>, 8> cmdline_params;  // P01..P08
  FixedText<1000> file_to_decrypt;

  // The ORIGINAL and RESULTING files and the mode (1 encrypt, 0 decrypt).
  std::int32_t mode = 1;
  FixedText<1000> original_path;
  FixedText<1000> original_name;
  std::int32_t original_length = 0;
  FixedText<1000> resulting_path;
  FixedText<1000> resulting_name;
  FixedText<1000> resulting_path_saved;

  // Keys.
  FixedText<1000> key_text;
  std::int32_t key_check_result = 0;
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
  std::int32_t header_length = 0;
  std::int32_t pad_length = 0;
  // The user agreed to have an existing RESULTING replaced by the finished file.
  bool replace_resulting = false;

  // The status line and the worker's message box. The worker writes them and
  // the UI thread reads them, always under report_mutex (see Set/Get below).
  FixedText<600> status_text;
  FixedText<1000> job_message_text;
  FixedText<1000> job_message_caption;
  mutable std::mutex report_mutex;

  // The hand-off: RaiseJob copies the job's inputs under job_mutex, then
  // stores job_code (release); the worker, having seen job_code, takes the
  // copy under the same lock (TakeJobInput).
  void RaiseJob(std::int32_t code);
  JobInput TakeJobInput() const;
  mutable std::mutex job_mutex;
  JobInput job_input;  // under job_mutex

  // Thread-safe access to the three report texts.
  void SetStatus(std::string_view text);
  void SetJobMessage(std::string_view text, std::string_view caption);
  JobReport TakeReportCopy() const;
};

}  // namespace vexo
