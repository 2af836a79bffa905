#include "app/RequestCycle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>

#include "app/KeyInForce.h"
#include "app/WindowLines.h"
#include "container/FileHeader.h"
#include "base/FileHelpers.h"
#include "base/Secrets.h"
#include "base/TextHelpers.h"

namespace vexo {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kReportCapacity = 2000;

// The Decryption Status report, marked English, translated as it is put
// together. A paragraph whose sentence runs over several lines (a condition,
// then its steps) is one message; its lines go in one by one.
constexpr std::string_view kReportLoaded = N_("The Following File Has Been Loaded For Decryption:");
constexpr std::string_view kReportKeyFound = N_("A Key Has Been Loaded From Your Hard Disk That Has The KeyNickname:");
constexpr std::string_view kReportIfAcceptable =
    // TRANSLATORS: three lines, each ended by \r\n but the last; keep the line breaks.
    // "OK" is the message box's button, 'Decrypt Now' a button of the main window.
    N_("If This Is Acceptable And You Want To Proceed With Decryption,\r\n"
       "- Click OK To Close This Message Box,\r\n"
       "- Then Click On The 'Decrypt Now' Button On The Main Dialog To Start Decryption.");
constexpr std::string_view kReportIfNot =
    // TRANSLATORS: three lines, each ended by \r\n but the last; keep the line breaks.
    // "OK" is the message box's button.
    N_("If This Is NOT ACCEPTABLE And You Want To Make Changes Before Decrypting,\r\n"
       "- Click OK To Close This Message Box,\r\n"
       "- Change The File To-Be-Decrypted In The Main Dialog, Or Load Or Enter A Different Key In The Key Dialog.");
constexpr std::string_view kReportNoNickname =
    N_("There Was NO Key Nickname In the Header Of The File To-Be-Decrypted.");
constexpr std::string_view kReportKeyMissing = N_("Your Hard Disk Does NOT Appear To Have A Key Nickname:");
constexpr std::string_view kReportDesignate =
    // TRANSLATORS: three lines, each ended by \r\n but the last; keep the line breaks.
    // "OK" is the message box's button.
    N_("You Need To Designate A Key. Please Do The Following:\r\n"
       "- Click OK To Close This Message Box,\r\n"
       "- Load Or Enter A Different Key In The Key Dialog.");
constexpr std::string_view kReportReadyCaption = N_("Decryption Status - Ready To Go");
constexpr std::string_view kReportCannotFindCaption = N_("Decryption Status - Can't Find The Key");

}  // namespace

void OnEncryptDecryptNow(ProgramState& state) {
  state.request_code = state.mode == kEncryptMode ? kEncryptRequest : kDecryptRequest;
}

void RefreshIdleStatus(ProgramState& state, MainView& view) { view.ShowStatus(state.TakeReportCopy().status_text); }

DecryptionStatusReport BuildDecryptionStatusReport(const ProgramState& state) {
  FixedText<kReportCapacity> text;
  const long cap = static_cast<long>(kReportCapacity);
  auto add = [&](std::string_view piece) { BoundedAppend(text, piece, cap); };
  auto add_break = [&](int count) {
    for (int i = 0; i < count; ++i) add(kCrLf);
  };
  // A text of the report's own, in the user's language, one line at a time:
  // a line that does not fit is left out, the shorter ones after it still go in.
  auto say = [&](std::string_view english) {
    std::string_view rest = Tr(english);
    for (std::size_t end = rest.find(kCrLf); end != std::string_view::npos; end = rest.find(kCrLf)) {
      add(rest.substr(0, end));
      add_break(1);
      rest.remove_prefix(end + kCrLf.size());
    }
    add(rest);
  };

  say(kReportLoaded);
  add_break(1);
  add(state.original_path.view());
  add_break(2);
  if (KeyUncheckableFile(state.original_path.view())) {
    say(kKeyUncheckedNote);
    add_break(2);
  }

  DecryptionStatusReport report;
  if (state.auto_load_error.empty()) {
    say(kReportKeyFound);
    add_break(1);
    add(state.nickname.view());
    add_break(2);
    say(kReportIfAcceptable);
    add_break(2);
    say(kReportIfNot);
    report.caption = Tr(kReportReadyCaption);
  } else {
    if (state.nickname_read.empty()) {
      say(kReportNoNickname);
    } else {
      say(kReportKeyMissing);
      add_break(1);
      add(state.nickname_read.view());
      add_break(2);
      add(state.auto_load_error.view());
    }
    add_break(2);
    say(kReportDesignate);
    report.caption = Tr(kReportCannotFindCaption);
  }
  report.text = text.str();
  return report;
}

void ShowDecryptionStatus(ProgramState& state, UserPrompt& prompt) {
  state.show_decryption_status = 0;
  const DecryptionStatusReport report = BuildDecryptionStatusReport(state);
  prompt.MessageBox(report.text, report.caption, BoxStyle::kOk);
}

namespace {

// The request of the main window's fields, checked as one value; the
// verdict goes back into the fields and, when every check passed, the job
// is raised with exactly the inputs the check gave.
RequestOutcome RunRequest(JobCode job, ProgramState& state, UserPrompt& prompt, MainView& view, Refusal* refusal) {
  state.request_code = kNoRequest;
  const bool encrypt = job == kEncryptJob;
  auto refuse = [&](RequestOutcome outcome) {
    state.SetStatus(Tr(encrypt ? kEncryptNotCompletedStatus : kDecryptNotCompletedStatus));
    return outcome;
  };
  // A job taken or running still reads its inputs and writes RESULTING.
  if (JobBusy(state)) {
    prompt.Show(PromptId::kBusy, Tr(kBusyText), Tr(kBusyCaption), BoxStyle::kOkExclamation);
    if (refusal != nullptr)
      *refusal = Refusal{PromptId::kBusy, std::string(Tr(kBusyCaption)), std::string(Tr(kBusyText)),
                         BoxStyle::kOkExclamation};
    return refuse(RequestOutcome::kRefused);
  }

  WipeText(state.job_key_text);
  FileRequest request;
  request.job = job;
  request.original_path = state.original_path.str();
  request.resulting_path = state.resulting_path.str();
  request.key_text = state.key_text.str();
  // A header names the key only when the key in force is the one saved
  // under that nickname.
  if (encrypt) state.header_nickname.Assign(HeaderNicknameFor(state));
  request.nickname = state.header_nickname.str();
  const std::string_view begin = Tr(encrypt ? kBeginEncryptionStatus : kBeginDecryptionStatus);
  CheckedRequest checked = CheckFileRequest(request, prompt, [&] {
    state.SetStatus(begin);
    view.ShowStatus(begin);
  });
  WipeBytes(request.key_text.data(), request.key_text.size());
  state.replace_resulting = checked.input.replace_existing;
  if (checked.outcome != RequestOutcome::kJobRaised) {
    if (refusal != nullptr) *refusal = std::move(checked.refusal);
    return refuse(checked.outcome);
  }

  const JobInput& input = checked.input;
  // The same '0'-extended key the check gave the job, written in place.
  PutJobKeyText(state);
  state.original_length = input.original_length;
  if (!encrypt) {
    state.header_length = input.header_length;
    state.pad_length = input.pad_length;
    state.nickname_read.Clear();
    state.nickname_read.Assign(checked.header_nickname);
  }
  state.RaiseJob(job, input);
  WipeBytes(checked.input.key_text.data(), checked.input.key_text.size());
  return RequestOutcome::kJobRaised;
}

}  // namespace

bool JobBusy(const ProgramState& state) {
  // job_code first: the worker raises job_running before it takes job_code
  // down, so one of the two is always seen while a job is taken or runs.
  if (state.job_code.load(std::memory_order_acquire) != kNoJob) return true;
  return state.job_running.load(std::memory_order_acquire);
}

RequestOutcome RunEncryptRequest(ProgramState& state, UserPrompt& prompt, MainView& view, Refusal* refusal) {
  return RunRequest(kEncryptJob, state, prompt, view, refusal);
}

RequestOutcome RunDecryptRequest(ProgramState& state, UserPrompt& prompt, MainView& view, Refusal* refusal) {
  return RunRequest(kDecryptJob, state, prompt, view, refusal);
}

RequestOutcome OnRequestTick(ProgramState& state, UserPrompt& prompt, MainView& view, Refusal* refusal) {
  if (state.request_code == kNoRequest) RefreshIdleStatus(state, view);
  if (state.show_decryption_status == 1) ShowDecryptionStatus(state, prompt);
  RequestOutcome outcome = RequestOutcome::kNone;
  if (state.request_code == kEncryptRequest) outcome = RunEncryptRequest(state, prompt, view, refusal);
  if (state.request_code == kDecryptRequest) outcome = RunDecryptRequest(state, prompt, view, refusal);
  return outcome;
}

void OnJobDone(ProgramState& state, UserPrompt& prompt, MainView& view) {
  const JobReport report = state.TakeReportCopy();
  view.ShowStatus(report.status_text);
  if (!report.job_message_text.empty() || !report.job_message_caption.empty()) {
    prompt.MessageBox(report.job_message_text, report.job_message_caption, BoxStyle::kOkExclamation);
  }
}

}  // namespace vexo
