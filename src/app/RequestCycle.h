// The request cycle: the Encrypt Now / Decrypt Now button only raises
// request_code; the pump's tick (OnRequestTick, every 700 ms on the UI
// thread) builds a FileRequest from the fields, checks it with the user
// (CheckFileRequest), writes the verdict back and raises job_code last; the worker's reports come back
// through OnJobDone. All of it runs on the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/FileRequest.h"
#include "app/ProgramState.h"
#include "base/Translate.h"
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

// The texts below are marked English, translated where they are shown (Tr).

// The refusal of a request while a job is raised or running.
inline constexpr std::string_view kBusyText = N_("A File Is Still Being Processed. Please Wait Until It Has Finished.");
inline constexpr std::string_view kBusyCaption = N_("Busy");

// Status lines written by the request cycle.
inline constexpr std::string_view kBeginEncryptionStatus = N_("Beginning Encryption");
inline constexpr std::string_view kBeginDecryptionStatus = N_("Beginning Decryption");
inline constexpr std::string_view kEncryptNotCompletedStatus = N_("Encryption Routine NOT Completed");
inline constexpr std::string_view kDecryptNotCompletedStatus = N_("Decryption Routine NOT Completed");

// True while a job is raised or taken and running: a new request is refused.
bool JobBusy(const ProgramState& state);

// Handler of the Encrypt Now / Decrypt Now button: request_code = 1 in
// encrypt mode (mode 1), 2 otherwise. The last press before a tick wins.
void OnEncryptDecryptNow(ProgramState& state);

// One tick, in four phases: idle refresh of the status line, the Decryption
// Status report, the encrypt request, the decrypt request. Each phase sees
// the fields as the one before left them. The request and report flags are
// cleared before any box is shown, so a tick nested in a box's event loop
// never takes the same request twice.
// Gives back how this tick's request ended (kNone when there was none).
// With `refusal`, a refused request leaves there why.
RequestOutcome OnRequestTick(ProgramState& state, UserPrompt& prompt, MainView& view, Refusal* refusal = nullptr);

// The phases, also callable one by one.
void RefreshIdleStatus(ProgramState& state, MainView& view);
void ShowDecryptionStatus(ProgramState& state, UserPrompt& prompt);
RequestOutcome RunEncryptRequest(ProgramState& state, UserPrompt& prompt, MainView& view, Refusal* refusal = nullptr);
RequestOutcome RunDecryptRequest(ProgramState& state, UserPrompt& prompt, MainView& view, Refusal* refusal = nullptr);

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

}  // namespace vexo
