#include "app/FileRequest.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "base/FileHelpers.h"
#include "base/PendingFile.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"
#include "container/FileHeader.h"

namespace vexo {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kKeyLength = 64;

struct Box {
  std::string_view text;
  std::string_view caption;
  BoxStyle style;
  PromptId id = PromptId::kNotice;
};

// The refusals, in English: shown as Tr(box.caption) and Tr(box.text). Where
// the text is a path or a number, the entry holds only the caption and the
// text is filled in at the call.
constexpr Box kNoOriginal{N_("You Have Not Specified An ORIGINAL File"), N_("Need More Data From You  "),
                          BoxStyle::kOk};
constexpr Box kNoResulting{N_("You Have Not Specified A RESULTING File"), N_("Need More Data From You  "),
                           BoxStyle::kOk};
constexpr Box kOriginalMissing{"", N_("ORIGINAL File Does NOT Exist  "), BoxStyle::kOk};
constexpr Box kSameFile{"", kSameFileCaption, BoxStyle::kOk};
constexpr Box kOriginalNotRegular{"", kOriginalNotRegularCaption, BoxStyle::kOkExclamation};
constexpr Box kResultingNotRegular{"", N_("RESULTING Is Not A Regular File"), BoxStyle::kOkExclamation};
constexpr Box kTooBigForProgram{"", kTooBigForProgramCaption, BoxStyle::kOkExclamation};
constexpr Box kTooBigToEncrypt{"", kTooBigToEncryptCaption, BoxStyle::kOkExclamation};
// TRANSLATORS: 'Key' is the name of a button of the main window.
constexpr Box kNoKeyEncrypt{N_("Please Click The 'Key' Button To Go To The Key Dialog And Enter A Key."),
                            kNoKeyEncryptCaption, BoxStyle::kOkExclamation, PromptId::kNoKey};
constexpr Box kNoKeyDecrypt{N_("Please Enter A Key In The Key Dialog Box."), kNoKeyDecryptCaption,
                            BoxStyle::kOkExclamation, PromptId::kNoKey};
constexpr Box kKeyTooLong{"", N_("Key Length Not Allowed"), BoxStyle::kOkExclamation};
constexpr Box kResultingNameTooLong{"", N_("RESULTING File Name Too Long"), BoxStyle::kOkExclamation};

std::string NameTooLongText(std::string_view resulting, std::size_t need, long allowed) {
  return std::string(resulting) + std::string(kCrLf) +
         // TRANSLATORS: said of the RESULTING file named on the line before; %1$s
         // and %2$s are numbers of bytes.
         Fill(_("Its Name Needs %1$s Bytes (With The Ending Of Its Unfinished File), But This Folder Allows Names "
                "Of At Most %2$s Bytes. Please Choose A Shorter Name."),
              {std::to_string(need), std::to_string(allowed)});
}

struct ReadFailureBox {
  HeaderReadResult code;
  Box box;
};

// Reading the head of a file to decrypt.
constexpr std::array<ReadFailureBox, 5> kHeadReadFailures{{
    {HeaderReadResult::kCannotOpen,
     {N_("Does File Exist?"), N_("Error Trying To Read-Open Encrypted File"), BoxStyle::kOk}},
    {HeaderReadResult::kNoLength,
     {N_("Error Getting Encrypted File Length"), N_("Error Trying To Read Encrypted File"), BoxStyle::kOk}},
    {HeaderReadResult::kReadFailed, {N_("Read Error"), N_("Error Trying To Read Encrypted File"), BoxStyle::kOk}},
    {HeaderReadResult::kPastEnd, {N_("Read Error"), N_("Requesting File Size That Is Too Big."), BoxStyle::kOk}},
    {HeaderReadResult::kPastCapacity,
     {N_("Read Error"), N_("Requested Read Length Greater Than Declared Data Array."), BoxStyle::kOk}},
}};

// The question for an existing RESULTING file, one paragraph each.
constexpr std::string_view kExistsEncryptLead =
    N_("The RESULTING File Is The ENCRYPTED File That You Will Be Creating.");
constexpr std::string_view kExistsDecryptLead =
    N_("The RESULTING File Is The DECRYPTED File That You Will Be Creating.");
// TRANSLATORS: the path of the existing file follows on a line of its own.
constexpr std::string_view kExistsAlready = N_("There Is Already A File On Your Hard Disk Of That Name. It Is:  ");
constexpr std::string_view kExistsEncryptAsk =
    N_("Do You Want To Delete That Existing File And Proceed To Create A New [Encrypted] File Of That Name, Or Do "
       "You Want To Manually Change The Name Or Location [Folder] Of The RESULTING File?");
constexpr std::string_view kExistsDecryptAsk =
    N_("Do You Want To Delete That Existing File And Proceed To Create A New [Decrypted] File Of That Name, Or Do "
       "You Want To Manually Change The Name Or Location [Folder] Of The RESULTING File?");
// TRANSLATORS: YES is the name of the box's Yes button.
constexpr std::string_view kExistsYes = N_("Click  YES  To DELETE Existing File.");
constexpr std::string_view kExistsNo =
    // TRANSLATORS: NO is the name of the box's No button.
    N_("Click  NO  To Allow You To Change The Name Or Location [Folder] Of The RESULTING File.");

// Same-file message lines.
constexpr std::string_view kSameFileLine1 = N_("The ORIGINAL File and RESULTING File Are The Same.");
constexpr std::string_view kSameFileLine2 = N_("You Must Change The RESULTING File Name Or Folder (Location)");

std::string ExistingFileQuestion(std::string_view resulting_path, bool encrypt) {
  std::string q;
  q.append(Tr(encrypt ? kExistsEncryptLead : kExistsDecryptLead)).append(kCrLf);
  q.append(Tr(kExistsAlready)).append(kCrLf).append(kCrLf);
  q.append(resulting_path).append(kCrLf).append(kCrLf);
  q.append(Tr(encrypt ? kExistsEncryptAsk : kExistsDecryptAsk)).append(kCrLf).append(kCrLf);
  q.append(Tr(kExistsYes)).append(kCrLf).append(kCrLf);
  q.append(Tr(kExistsNo));
  return q;
}

std::string KeyTooLongText(std::size_t characters) {
  // TRANSLATORS: %1$s is the key's length in bits, %2$s in characters.
  return Fill(_("Your Key Has %1$s Bits (%2$s Characters)."),
              {std::to_string(characters * 8), std::to_string(characters)}) +
         std::string(kCrLf) + std::string(_("The Largest Key Allowed Has 512 Bits (64 Characters)."));
}

// One request being checked: each step shows its own box and says whether
// the request may go on.
class RequestCheck {
 public:
  RequestCheck(const FileRequest& request, UserPrompt& prompt)
      : r_(request), prompt_(prompt), encrypt_(request.job == kEncryptJob) {}

  bool Refuse(const Box& box) { return Refuse(box, Tr(box.text)); }
  // `text` is shown as it is: a path, or a text already in the user's language.
  bool Refuse(const Box& box, std::string_view text) {
    const std::string_view caption = Tr(box.caption);
    refusal_ = Refusal{box.id, std::string(caption), std::string(text), box.style, false};
    prompt_.Show(box.id, text, caption, box.style);
    return false;
  }
  Refusal TakeRefusal() { return std::move(refusal_); }

  bool PathsNamed() {
    if (r_.original_path.empty()) return Refuse(kNoOriginal);
    if (r_.resulting_path.empty()) return Refuse(kNoResulting);
    return true;
  }

  // One look at the ORIGINAL serves the steps below (existence, kind,
  // length, identity), as FileExists, IsRegularFile and FileLength64 would
  // each find it.
  bool OriginalUsable() {
    const std::string_view original = r_.original_path;
    if (r_.opened_original) {
      original_ = r_.opened_status ? LookFromStatus(*r_.opened_status, original)
                                   : LookAtOpenFile(r_.opened_original->get(), original);
      opened_ = r_.opened_original;
    } else {
      original_ = LookAtFile(original, r_.hand_over_original);
      if (original_.fd.valid()) opened_ = std::make_shared<UniqueFd>(std::move(original_.fd));
    }
    if (!original_.exists) return Refuse(kOriginalMissing, original);
    // A pipe or device has no length to record, and may never end.
    if (!original_.regular) return Refuse(kOriginalNotRegular, OriginalNotRegularText(original));
    return true;
  }

  // Before the question: a Yes there would delete the ORIGINAL.
  bool ResultingUsable(JobInput& input) {
    input.replace_existing = false;
    if (r_.output_fd >= 0) return true;
    const std::string_view original = r_.original_path;
    const std::string_view resulting = r_.resulting_path;
    if (!NameFits()) return false;
    struct stat target {};
    bool found = false;
    const bool in_folder = r_.resulting_folder != nullptr;
    const EntryKind kind = in_folder ? KindOfEntryAt(r_.resulting_folder->get(), r_.resulting_name, &target, &found)
                                     : KindOfEntry(resulting, &target, &found);
    if ((!in_folder && original == resulting) || (found && SameFile(original_.st, target)))
      return Refuse(kSameFile, SameFileText(original, resulting));
    switch (kind) {
      case EntryKind::kNothing:
        return true;
      case EntryKind::kOther:
        return Refuse(kResultingNotRegular, ResultingNotRegularText(resulting));
      case EntryKind::kReplaceable:
        break;
    }
    if (!r_.replace_agreed) {
      // The ORIGINAL may change while the user answers: it is looked at again.
      waited_ = true;
      const std::string question = ExistingFileQuestion(resulting, encrypt_);
      const std::string_view caption = Tr(kExistsCaption);
      if (prompt_.Show(PromptId::kReplaceOutput, question, caption, BoxStyle::kYesNoExclamationDefaultNo) !=
          BoxResult::kYes) {
        refusal_ = Refusal{PromptId::kReplaceOutput, std::string(caption), question,
                           BoxStyle::kYesNoExclamationDefaultNo, true};
        return false;
      }
    }
    // Replaced by the job's finished file, never before: a job that fails
    // leaves this file as it is.
    input.replace_existing = true;
    return true;
  }

  // The output's name, and its unfinished file's, fit the folder's limit:
  // known before any work rather than at the rename.
  bool NameFits() {
    const bool in_folder = r_.resulting_folder != nullptr;
    const std::string folder = in_folder ? std::string() : FolderOfPath(r_.resulting_path);
    const std::string_view name =
        in_folder ? std::string_view(r_.resulting_name) : std::string_view(r_.resulting_path).substr(folder.size());
    const long allowed = in_folder ? fpathconf(r_.resulting_folder->get(), _PC_NAME_MAX)
                                   : pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const std::size_t need = std::max(name.size(), std::min(name.size(), kTemporaryNameRoom) + kTemporaryTail);
    if (allowed <= 0 || need <= static_cast<std::size_t>(allowed)) return true;
    return Refuse(kResultingNameTooLong, NameTooLongText(r_.resulting_path, need, allowed));
  }

  bool WithinLengthLimits(JobInput& input) {
    if (!encrypt_) return true;
    const std::int64_t length = OriginalLength();
    if (length > kFileLengthLimit) return Refuse(kTooBigForProgram, r_.original_path);
    input.original_length = ShortLength(length);
    if (input.original_length > kEncryptLengthLimit) return Refuse(kTooBigToEncrypt, TooBigToEncryptText());
    return true;
  }

  bool KeyUsable(JobInput& input) {
    if (r_.key_text.empty()) return Refuse(encrypt_ ? kNoKeyEncrypt : kNoKeyDecrypt);
    if (encrypt_ && r_.key_text.size() > kKeyLength) return Refuse(kKeyTooLong, KeyTooLongText(r_.key_text.size()));
    input.key_text = ExtendKeyText(r_.key_text);
    return true;
  }

  // Something outside the check (a question, a dialog) took its time: the
  // ORIGINAL is measured again where it is needed.
  void Waited() { waited_ = true; }

  // The ORIGINAL as the check opened it, for the job; none when the user
  // took time meanwhile (the path may name another file by now).
  std::shared_ptr<UniqueFd> TakeOriginal() {
    if (!FromOpened() || !opened_->valid()) return nullptr;
    return std::move(opened_);
  }

  // The header fields the decrypt job needs, read from the file's head.
  bool HeadRead(JobInput& input, std::string& nickname) {
    if (encrypt_) return true;
    ParsedHeader header;
    // The file the check looked at, which is the one the job reads; after
    // a wait the path is read again, as the job will open it again.
    const HeaderReadResult rc = FromOpened() && opened_->valid()
                                    ? ReadFileHeaderFrom(opened_->get(), header)
                                    : ReadFileHeader(r_.original_path, header, ShortLength(OriginalLength()));
    if (rc != HeaderReadResult::kOk) {
      for (const auto& f : kHeadReadFailures) {
        if (f.code == rc) Refuse(f.box);
      }
      return false;
    }
    input.header_length = header.header_length;
    input.pad_length = header.pad_length;
    // The job checks the payload against the recorded length.
    input.original_length = header.original_length;
    nickname = header.nickname;
    return true;
  }

 private:
  // Whether the file opened for the look is the one to read: always when
  // the caller opened it (the path is not to be followed again), else
  // unless the user took time meanwhile.
  bool FromOpened() const { return opened_ && (r_.opened_original || !waited_); }
  // The ORIGINAL's length as looked at, or measured again after a wait.
  std::int64_t OriginalLength() const {
    if (!waited_) return original_.length;
    if (r_.opened_original) return LookAtOpenFile(r_.opened_original->get(), r_.original_path).length;
    return FileLength64(r_.original_path);
  }

  const FileRequest& r_;
  UserPrompt& prompt_;
  const bool encrypt_;
  FileLook original_;    // from OriginalUsable
  // The ORIGINAL as opened for the look, when it is kept open for the job.
  std::shared_ptr<UniqueFd> opened_;
  bool waited_ = false;  // a question was asked since
  Refusal refusal_;
};

}  // namespace

CheckedRequest CheckFileRequest(const FileRequest& request, UserPrompt& prompt,
                                const std::function<void()>& before_head_read) {
  CheckedRequest checked;
  JobInput& input = checked.input;
  RequestCheck check(request, prompt);
  if (request.key_first && !check.KeyUsable(input)) {
    checked.outcome = RequestOutcome::kNoUsableKey;
    checked.refusal = check.TakeRefusal();
    return checked;
  }
  if (!check.PathsNamed() || !check.OriginalUsable() || !check.ResultingUsable(input) ||
      !check.WithinLengthLimits(input)) {
    checked.refusal = check.TakeRefusal();
    return checked;
  }
  if (!request.key_first && !check.KeyUsable(input)) {
    checked.outcome = RequestOutcome::kNoUsableKey;
    checked.refusal = check.TakeRefusal();
    return checked;
  }
  if (before_head_read) {
    before_head_read();
    check.Waited();
  }
  if (!check.HeadRead(input, checked.header_nickname)) {
    checked.refusal = check.TakeRefusal();
    return checked;
  }

  input.original_path = request.original_path;
  input.resulting_path = request.resulting_path;
  input.output_fd = request.output_fd;
  input.original_fd = check.TakeOriginal();
  input.resulting_folder = request.resulting_folder;
  input.resulting_name = request.resulting_name;
  if (request.job == kEncryptJob) {
    FixedText<1000> name;
    FileNameOfPath(name, request.original_path);
    input.original_name = name.str();
    input.nickname = request.nickname;
  }
  checked.outcome = RequestOutcome::kJobRaised;
  return checked;
}

std::string ExtendKeyText(std::string_view key_text) {
  std::string extended(key_text);
  if (extended.size() < kKeyLength) extended.append(kKeyLength - extended.size(), '0');
  return extended;
}

std::string TooBigToEncryptText() {
  // TRANSLATORS: %s is a number of bytes.
  return Fill(_("Max Allowed File Size Is %s Bytes"), {std::to_string(kEncryptLengthLimit)});
}

std::string OriginalNotRegularText(std::string_view original_path) {
  // TRANSLATORS: %s is the path of the ORIGINAL file, on a line of its own
  // (\r\n is the line break); the sentence after it is said of that file.
  return Fill(_("%s\r\nIs A Pipe, Device Or Other Special File. Only A Regular File, Whose Length Is Known Before "
                "It Is Read, Can Be Encrypted Or Decrypted."),
              {original_path});
}

std::string ResultingNotRegularText(std::string_view resulting_path) {
  // TRANSLATORS: %s is the path of the RESULTING file, on a line of its own
  // (\r\n is the line break); the sentence after it is said of that file.
  return Fill(_("%s\r\nIs A Folder, Device Or Other Special File, Which Is Never Replaced. Please Choose Another "
                "RESULTING File."),
              {resulting_path});
}

std::string SameFileText(std::string_view original_path, std::string_view resulting_path) {
  std::string text;
  text.append(Tr(kSameFileLine1)).append(kCrLf);
  text.append(Tr(kSameFileLine2)).append(kCrLf);
  // TRANSLATORS: a label before the ORIGINAL file's path.
  text.append(_("ORIGINAL=")).append(original_path).append(kCrLf);
  // TRANSLATORS: a label before the RESULTING file's path.
  text.append(_("RESULTING=")).append(resulting_path);
  return text;
}

}  // namespace vexo
