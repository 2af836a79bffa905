// The request cycle: the Encrypt Now / Decrypt Now button only raises
// request_code; the pump's tick (OnRequestTick, every 700 ms on the UI
// thread) checks the request with the user, prepares the job's inputs in
// ProgramState and raises job_code last; the worker's reports come back
// through OnJobDone. All of it runs on the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/ProgramState.h"
#include "base/UserPrompt.h"

namespace vexo {

// What the request cycle needs of the main dialog.
class MainView {
 public:
  virtual ~MainView() = default;
  // Puts text into the status line (and empties the note line), then
  // refreshes the dialog.
  virtual void ShowStatus(std::string_view text) = 0;
};

// The refusal of a request while a job is raised or running.
inline constexpr std::string_view kBusyText = "A File Is Still Being Processed. Please Wait Until It Has Finished.";
inline constexpr std::string_view kBusyCaption = "Busy";

// Status lines written by the request cycle.
inline constexpr std::string_view kBeginEncryptionStatus = "Beginning Encryption";
inline constexpr std::string_view kBeginDecryptionStatus = "Beginning Decryption";
inline constexpr std::string_view kEncryptNotCompletedStatus = "Encryption Routine NOT Completed";
inline constexpr std::string_view kDecryptNotCompletedStatus = "Decryption Routine NOT Completed";

// Handler of the Encrypt Now / Decrypt Now button: request_code = 1 in
// encrypt mode (mode 1), 2 otherwise. The last press before a tick wins.
void OnEncryptDecryptNow(ProgramState& state);

// One tick, in four phases: idle refresh of the status line, the Decryption
// Status report, the encrypt request, the decrypt request. Each phase sees
// the fields as the one before left them. The request and report flags are
// cleared before any box is shown, so a tick nested in a box's event loop
// never takes the same request twice.
// How a request ended, for callers that need no text (the vexo command, the
// queue of dropped files).
enum class RequestOutcome {
  kNone,         // no request was waiting
  kJobRaised,    // every check passed; job_code is up
  kRefused,      // a file check or the user refused; its box was shown
  kNoUsableKey,  // no key in force, or one too long; its box was shown
};

// Gives back how this tick's request ended (kNone when there was none).
RequestOutcome OnRequestTick(ProgramState& state, UserPrompt& prompt, MainView& view);

// The phases, also callable one by one.
void RefreshIdleStatus(ProgramState& state, MainView& view);
void ShowDecryptionStatus(ProgramState& state, UserPrompt& prompt);
RequestOutcome RunEncryptRequest(ProgramState& state, UserPrompt& prompt, MainView& view);
RequestOutcome RunDecryptRequest(ProgramState& state, UserPrompt& prompt, MainView& view);

// Handler of the worker's report: the status line from the report, then the
// worker's message box (exclamation, OK) when either message text is set.
void OnJobDone(ProgramState& state, UserPrompt& prompt, MainView& view);

// The Decryption Status report after an automatic key load: its text (at
// most 2,000 characters, pieces that do not fit left out) and caption.
struct DecryptionStatusReport {
  std::string text;
  std::string caption;
};
DecryptionStatusReport BuildDecryptionStatusReport(const ProgramState& state);

// key_text followed by '0' up to 64 characters (unchanged when longer).
std::string ExtendKeyText(std::string_view key_text);


// Captions the vexo command words its own way: the question about an
// existing RESULTING file and the refusals for want of a key.
inline constexpr std::string_view kExistsCaption = "RESULTING File ALREADY EXISTS";
inline constexpr std::string_view kNoKeyEncryptCaption = "You Haven't Entered A Key Yet.";
inline constexpr std::string_view kNoKeyDecryptCaption = "Need More Data From You.";

// The length refusals, shared with the file side and the command-line file.
inline constexpr std::string_view kTooBigForProgramCaption = "Designated File Is Too Big For This Program";
inline constexpr std::string_view kTooBigToEncryptCaption = "File You Designated Is Too Big.";
// "Max Allowed File Size Is 2000000500 Bytes".
std::string TooBigToEncryptText();

// Refusals of files that are not regular files: the ORIGINAL (at the
// request) and an existing RESULTING (never replaced).
inline constexpr std::string_view kOriginalNotRegularCaption = "ORIGINAL Is Not A Regular File";
std::string OriginalNotRegularText(std::string_view original_path);
std::string ResultingNotRegularText(std::string_view resulting_path);
// The encrypt job's refusal when the ORIGINAL's length changed since the request.
inline constexpr std::string_view kOriginalChangedCaption = "ORIGINAL File Changed While Being Encrypted";

// The same-file message, shown with an OK button and no icon wherever the
// two paths name one file.
inline constexpr std::string_view kSameFileCaption = "Please Change RESULTING File";
std::string SameFileText(std::string_view original_path, std::string_view resulting_path);

}  // namespace vexo
