#include "app/RequestCycle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>

#include "app/KeyInForce.h"
#include "container/FileHeader.h"
#include "base/FileHelpers.h"
#include "base/TextHelpers.h"

namespace vexo {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kKeyLength = 64;
constexpr std::size_t kReportCapacity = 2000;
constexpr std::uint32_t kHeadReadLimit = 5000;
constexpr std::size_t kHeaderLengthField = 25;
constexpr long kNicknameCapacity = 1000;

struct Box {
  std::string_view text;
  std::string_view caption;
  BoxStyle style;
};

// The request cycle's refusals. Where the text is a path or a number, the
// entry holds only the caption and the text is filled in at the call.
constexpr Box kBusy{kBusyText, kBusyCaption, BoxStyle::kOkExclamation};
constexpr Box kNoOriginal{"You Have Not Specified An ORIGINAL File", "Need More Data From You  ", BoxStyle::kOk};
constexpr Box kNoResulting{"You Have Not Specified A RESULTING File", "Need More Data From You  ", BoxStyle::kOk};
constexpr Box kOriginalMissing{"", "ORIGINAL File Does NOT Exist  ", BoxStyle::kOk};
constexpr Box kSameFile{"", kSameFileCaption, BoxStyle::kOk};
constexpr Box kOriginalNotRegular{"", kOriginalNotRegularCaption, BoxStyle::kOkExclamation};
constexpr Box kResultingNotRegular{"", "RESULTING Is Not A Regular File", BoxStyle::kOkExclamation};
constexpr Box kTooBigForProgram{"", kTooBigForProgramCaption, BoxStyle::kOkExclamation};
constexpr Box kTooBigToEncrypt{"", kTooBigToEncryptCaption, BoxStyle::kOkExclamation};
constexpr Box kNoKeyEncrypt{"Please Click The 'Key' Button To Go To The Key Dialog And Enter A Key.",
                            kNoKeyEncryptCaption, BoxStyle::kOkExclamation};
constexpr Box kNoKeyDecrypt{"Please Enter A Key In The Key Dialog Box.", kNoKeyDecryptCaption,
                            BoxStyle::kOkExclamation};
constexpr Box kKeyTooLong{"", "Key Length Not Allowed", BoxStyle::kOkExclamation};

struct ReadFailureBox {
  int code;
  Box box;
};

// Reading the head of a file to decrypt.
constexpr std::array<ReadFailureBox, 5> kHeadReadFailures{{
    {kReadCannotOpen, {"Does File Exist?", "Error Trying To Read-Open Encrypted File", BoxStyle::kOk}},
    {kReadNoLength, {"Error Getting Encrypted File Length", "Error Trying To Read Encrypted File", BoxStyle::kOk}},
    {kReadFailed, {"Read Error", "Error Trying To Read Encrypted File", BoxStyle::kOk}},
    {kReadPastEnd, {"Read Error", "Requesting File Size That Is Too Big.", BoxStyle::kOk}},
    {kReadPastCapacity, {"Read Error", "Requested Read Length Greater Than Declared Data Array.", BoxStyle::kOk}},
}};

// The question for an existing RESULTING file.
constexpr std::string_view kExistsEncryptLead = "The RESULTING File Is The ENCRYPTED File That You Will Be Creating.";
constexpr std::string_view kExistsDecryptLead = "The RESULTING File Is The DECRYPTED File That You Will Be Creating.";
constexpr std::string_view kExistsAlready = "There Is Already A File On Your Hard Disk Of That Name. It Is:  ";
constexpr std::string_view kExistsEncryptAsk =
    "Do You Want To Delete That Existing File And Proceed To Create A New [Encrypted] File Of That Name, Or Do You "
    "Want To Manually Change The Name Or Location [Folder] Of The RESULTING File?";
constexpr std::string_view kExistsDecryptAsk =
    "Do You Want To Delete That Existing File And Proceed To Create A New [Decrypted] File Of That Name, Or Do You "
    "Want To Manually Change The Name Or Location [Folder] Of The RESULTING File?";
constexpr std::string_view kExistsYes = "Click  YES  To DELETE Existing File.";
constexpr std::string_view kExistsNo =
    "Click  NO  To Allow You To Change The Name Or Location [Folder] Of The RESULTING File.";

// The Decryption Status report.
constexpr std::string_view kReportLoaded = "The Following File Has Been Loaded For Decryption:";
constexpr std::string_view kReportKeyFound = "A Key Has Been Loaded From Your Hard Disk That Has The KeyNickname:";
constexpr std::string_view kReportIfAcceptable = "If This Is Acceptable And You Want To Proceed With Decryption,";
constexpr std::string_view kReportClickOk = "- Click OK To Close This Message Box,";
constexpr std::string_view kReportThenDecrypt =
    "- Then Click On The 'Decrypt Now' Button On The Main Dialog To Start Decryption.";
constexpr std::string_view kReportIfNot =
    "If This Is NOT ACCEPTABLE And You Want To Make Changes Before Decrypting,";
constexpr std::string_view kReportChange =
    "- Change The File To-Be-Decrypted In The Main Dialog, Or Load Or Enter A Different Key In The Key Dialog.";
constexpr std::string_view kReportNoNickname =
    "There Was NO Key Nickname In the Header Of The File To-Be-Decrypted.";
constexpr std::string_view kReportKeyMissing = "Your Hard Disk Does NOT Appear To Have A Key Nickname:";
constexpr std::string_view kReportDesignate = "You Need To Designate A Key. Please Do The Following:";
constexpr std::string_view kReportLoadOther = "- Load Or Enter A Different Key In The Key Dialog.";
constexpr std::string_view kReportReadyCaption = "Decryption Status - Ready To Go";
constexpr std::string_view kReportCannotFindCaption = "Decryption Status - Can't Find The Key";

// Same-file message lines.
constexpr std::string_view kSameFileLine1 = "The ORIGINAL File and RESULTING File Are The Same.";
constexpr std::string_view kSameFileLine2 = "You Must Change The RESULTING File Name Or Folder (Location)";

void Show(UserPrompt& prompt, const Box& box) { prompt.MessageBox(box.text, box.caption, box.style); }
void Show(UserPrompt& prompt, const Box& box, std::string_view text) {
  prompt.MessageBox(text, box.caption, box.style);
}

std::string ExistingFileQuestion(std::string_view resulting_path, bool encrypt) {
  std::string q;
  q.append(encrypt ? kExistsEncryptLead : kExistsDecryptLead).append(kCrLf);
  q.append(kExistsAlready).append(kCrLf).append(kCrLf);
  q.append(resulting_path).append(kCrLf).append(kCrLf);
  q.append(encrypt ? kExistsEncryptAsk : kExistsDecryptAsk).append(kCrLf).append(kCrLf);
  q.append(kExistsYes).append(kCrLf).append(kCrLf);
  q.append(kExistsNo);
  return q;
}

std::string KeyTooLongText(std::size_t characters) {
  return "Your Key Has " + std::to_string(characters * 8) + " Bits (" + std::to_string(characters) +
         " Characters)." + std::string(kCrLf) + "The Largest Key Allowed Has 512 Bits (64 Characters).";
}

// What is at RESULTING's path now.
enum class ResultingKind {
  kNothing,
  kReplaceable,  // a regular file, a link to one, or a dangling link: replaced as an entry
  kOther,        // a folder, device, pipe or socket (or a link to one): never replaced
};

ResultingKind KindOfResulting(std::string_view path) {
  const std::string p(path);
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return ResultingKind::kNothing;
  if (S_ISREG(st.st_mode)) return ResultingKind::kReplaceable;
  if (!S_ISLNK(st.st_mode)) return ResultingKind::kOther;
  struct stat target {};
  if (stat(p.c_str(), &target) != 0) return ResultingKind::kReplaceable;
  return S_ISREG(target.st_mode) ? ResultingKind::kReplaceable : ResultingKind::kOther;
}

bool IsRegularFile(std::string_view path) {
  struct stat st {};
  return stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool JobBusy(const ProgramState& state) {
  // job_code first: the worker raises job_running before it takes job_code
  // down, so one of the two is always seen while a job is taken or runs.
  if (state.job_code.load(std::memory_order_acquire) != kNoJob) return true;
  return state.job_running.load(std::memory_order_acquire);
}

// The checks both requests share, up to and including the existing
// RESULTING file. False when the request was refused (the box was shown).
bool CheckFiles(ProgramState& state, UserPrompt& prompt, bool encrypt) {
  const std::string_view original = state.original_path.view();
  const std::string_view resulting = state.resulting_path.view();
  if (original.empty()) {
    Show(prompt, kNoOriginal);
    return false;
  }
  if (resulting.empty()) {
    Show(prompt, kNoResulting);
    return false;
  }
  if (FileExists(original, "") == -1) {
    Show(prompt, kOriginalMissing, original);
    return false;
  }
  // A pipe or device has no length to record, and may never end.
  if (!IsRegularFile(original)) {
    Show(prompt, kOriginalNotRegular, OriginalNotRegularText(original));
    return false;
  }
  // Before the question: a Yes there would delete the ORIGINAL.
  if (IsSameFile(original, resulting)) {
    Show(prompt, kSameFile, SameFileText(original, resulting));
    return false;
  }
  switch (KindOfResulting(resulting)) {
    case ResultingKind::kNothing:
      break;
    case ResultingKind::kOther:
      Show(prompt, kResultingNotRegular, ResultingNotRegularText(resulting));
      return false;
    case ResultingKind::kReplaceable: {
      const BoxResult answer = prompt.MessageBox(ExistingFileQuestion(resulting, encrypt), kExistsCaption,
                                                 BoxStyle::kYesNoExclamationDefaultNo);
      if (answer != BoxResult::kYes) return false;
      // Replaced by the job's finished file, never before: a job that fails
      // leaves this file as it is.
      state.replace_resulting = true;
      break;
    }
  }
  return true;
}

// The header fields the decrypt job needs, read from the file's head.
// False when the head could not be read (the box was shown).
bool ReadHeadForDecrypt(ProgramState& state, UserPrompt& prompt) {
  const std::int32_t n = FileLength(state.original_path.view());
  const std::uint32_t wanted = std::min(static_cast<std::uint32_t>(n), kHeadReadLimit);
  // Bytes past what was read stay zero and are never looked at.
  std::array<std::uint8_t, kHeadReadLimit> head{};
  std::int64_t file_length = -1;
  const int rc = ReadFileBytes(head, state.original_path.view(), wanted, kHeadReadLimit, file_length);
  if (rc != kFileOk) {
    for (const auto& f : kHeadReadFailures) {
      if (f.code == rc) Show(prompt, f.box);
    }
    return false;
  }
  const std::size_t got =
      wanted != 0 ? wanted : static_cast<std::size_t>(std::clamp<std::int64_t>(file_length, 0, kHeadReadLimit));
  const std::span<const std::uint8_t> read(head.data(), got);

  state.header_length = ParseHeaderLength(read.first(std::min(got, kHeaderLengthField)));
  const std::size_t count = std::min<std::size_t>(static_cast<std::uint32_t>(state.header_length), got);

  FixedText<1000> pad;
  GetHeaderField(read, count, kPadLengthField, pad, static_cast<long>(pad.kCapacity));
  state.pad_length = ParseHeaderNumber(pad.view());
  GetHeaderField(read, count, kNicknameField, state.nickname_read, kNicknameCapacity);
  // The job checks the payload against the recorded length.
  FixedText<1000> length;
  GetHeaderField(read, count, kLengthField, length, static_cast<long>(length.kCapacity));
  state.original_length = ParseHeaderNumber(length.view());
  return true;
}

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

  add(kReportLoaded);
  add_break(1);
  add(state.original_path.view());
  add_break(2);

  DecryptionStatusReport report;
  if (state.auto_load_error.empty()) {
    add(kReportKeyFound);
    add_break(1);
    add(state.nickname.view());
    add_break(2);
    add(kReportIfAcceptable);
    add_break(1);
    add(kReportClickOk);
    add_break(1);
    add(kReportThenDecrypt);
    add_break(2);
    add(kReportIfNot);
    add_break(1);
    add(kReportClickOk);
    add_break(1);
    add(kReportChange);
    report.caption = kReportReadyCaption;
  } else {
    if (state.nickname_read.empty()) {
      add(kReportNoNickname);
    } else {
      add(kReportKeyMissing);
      add_break(1);
      add(state.nickname_read.view());
      add_break(2);
      add(state.auto_load_error.view());
    }
    add_break(2);
    add(kReportDesignate);
    add_break(1);
    add(kReportClickOk);
    add_break(1);
    add(kReportLoadOther);
    report.caption = kReportCannotFindCaption;
  }
  report.text = text.str();
  return report;
}

void ShowDecryptionStatus(ProgramState& state, UserPrompt& prompt) {
  state.show_decryption_status = 0;
  const DecryptionStatusReport report = BuildDecryptionStatusReport(state);
  prompt.MessageBox(report.text, report.caption, BoxStyle::kOk);
}

RequestOutcome RunEncryptRequest(ProgramState& state, UserPrompt& prompt, MainView& view) {
  state.request_code = kNoRequest;
  auto refuse = [&](RequestOutcome outcome = RequestOutcome::kRefused) {
    state.SetStatus(kEncryptNotCompletedStatus);
    return outcome;
  };

  // A job taken or running still reads its inputs and writes RESULTING.
  if (JobBusy(state)) {
    Show(prompt, kBusy);
    return refuse();
  }
  state.job_key_text.Clear();
  state.replace_resulting = false;
  if (!CheckFiles(state, prompt, true)) return refuse();

  if (FileLength64(state.original_path.view()) > kFileLengthLimit) {
    Show(prompt, kTooBigForProgram, state.original_path.view());
    return refuse();
  }
  state.original_length = FileLength(state.original_path.view());
  if (state.original_length > kEncryptLengthLimit) {
    Show(prompt, kTooBigToEncrypt, TooBigToEncryptText());
    return refuse();
  }
  if (state.key_text.empty()) {
    Show(prompt, kNoKeyEncrypt);
    return refuse(RequestOutcome::kNoUsableKey);
  }
  PutJobKeyText(state);
  if (state.key_text.size() > kKeyLength) {
    Show(prompt, kKeyTooLong, KeyTooLongText(state.key_text.size()));
    return refuse(RequestOutcome::kNoUsableKey);
  }

  state.SetStatus(kBeginEncryptionStatus);
  view.ShowStatus(kBeginEncryptionStatus);
  state.header_nickname.Assign(HeaderNicknameFor(state));
  state.RaiseJob(kEncryptJob);
  return RequestOutcome::kJobRaised;
}

RequestOutcome RunDecryptRequest(ProgramState& state, UserPrompt& prompt, MainView& view) {
  state.request_code = kNoRequest;
  auto refuse = [&](RequestOutcome outcome = RequestOutcome::kRefused) {
    state.SetStatus(kDecryptNotCompletedStatus);
    return outcome;
  };

  if (JobBusy(state)) {
    Show(prompt, kBusy);
    return refuse();
  }
  state.replace_resulting = false;
  if (!CheckFiles(state, prompt, false)) return refuse();
  if (state.key_text.empty()) {
    Show(prompt, kNoKeyDecrypt);
    return refuse(RequestOutcome::kNoUsableKey);
  }
  PutJobKeyText(state);

  state.SetStatus(kBeginDecryptionStatus);
  view.ShowStatus(kBeginDecryptionStatus);
  if (!ReadHeadForDecrypt(state, prompt)) return refuse();
  state.RaiseJob(kDecryptJob);
  return RequestOutcome::kJobRaised;
}

RequestOutcome OnRequestTick(ProgramState& state, UserPrompt& prompt, MainView& view) {
  if (state.request_code == kNoRequest) RefreshIdleStatus(state, view);
  if (state.show_decryption_status == 1) ShowDecryptionStatus(state, prompt);
  RequestOutcome outcome = RequestOutcome::kNone;
  if (state.request_code == kEncryptRequest) outcome = RunEncryptRequest(state, prompt, view);
  if (state.request_code == kDecryptRequest) outcome = RunDecryptRequest(state, prompt, view);
  return outcome;
}

void OnJobDone(ProgramState& state, UserPrompt& prompt, MainView& view) {
  const JobReport report = state.TakeReportCopy();
  view.ShowStatus(report.status_text);
  if (!report.job_message_text.empty() || !report.job_message_caption.empty()) {
    prompt.MessageBox(report.job_message_text, report.job_message_caption, BoxStyle::kOkExclamation);
  }
}

std::string ExtendKeyText(std::string_view key_text) {
  std::string extended(key_text);
  if (extended.size() < kKeyLength) extended.append(kKeyLength - extended.size(), '0');
  return extended;
}

std::string TooBigToEncryptText() {
  return "Max Allowed File Size Is " + std::to_string(kEncryptLengthLimit) + " Bytes";
}

std::string OriginalNotRegularText(std::string_view original_path) {
  return std::string(original_path) + std::string(kCrLf) +
         "Is A Pipe, Device Or Other Special File. Only A Regular File, Whose Length Is Known Before It Is Read, "
         "Can Be Encrypted Or Decrypted.";
}

std::string ResultingNotRegularText(std::string_view resulting_path) {
  return std::string(resulting_path) + std::string(kCrLf) +
         "Is A Folder, Device Or Other Special File, Which Is Never Replaced. Please Choose Another RESULTING "
         "File.";
}

std::string SameFileText(std::string_view original_path, std::string_view resulting_path) {
  std::string text;
  text.append(kSameFileLine1).append(kCrLf);
  text.append(kSameFileLine2).append(kCrLf);
  text.append("ORIGINAL=").append(original_path).append(kCrLf);
  text.append("RESULTING=").append(resulting_path);
  return text;
}

}  // namespace vexo
