// A request to encrypt or decrypt one file, as a value, and the one check
// that turns it into a job ready to run or a refusal. The window builds its
// request from its fields (the request cycle), the vexo command from its
// arguments; both get the same questions, refusals and texts, asked through
// UserPrompt by prompt id.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Translate.h"
#include "base/UserPrompt.h"
#include "container/FileJob.h"

namespace vexo {

// Largest file length any file operation accepts (compared as 64-bit).
inline constexpr std::int64_t kFileLengthLimit = 2000000501;
// Largest ORIGINAL length an encrypt request accepts (32-bit signed).
inline constexpr std::int32_t kEncryptLengthLimit = 2000000500;

// The longest ORIGINAL or RESULTING path the program takes.
inline constexpr std::size_t kPathCapacity = 1000;

// The values of job_code, and what a request asks for.
enum JobCode : std::int32_t { kNoJob = 0, kEncryptJob = 1, kDecryptJob = 2 };

struct FileRequest {
  JobCode job = kEncryptJob;  // encrypt or decrypt
  std::string original_path;
  // RESULTING. With output_fd set it only names the output in messages.
  std::string resulting_path;
  std::string key_text;  // the key in force as typed; empty when there is none
  std::string nickname;  // encrypt: the key's nickname for the header
  // Answers given so far: an existing RESULTING may be replaced without
  // asking.
  bool replace_agreed = false;
  // When not negative, the result goes to this descriptor instead of a file
  // named RESULTING: nothing is asked about RESULTING.
  int output_fd = -1;
  // The job runs as soon as the check passes (vexo): the ORIGINAL the check
  // opened is handed to it rather than opened again.
  bool hand_over_original = false;
  // A run of many files asks for the key first: a key that is missing or
  // refused is found before any question about an existing output.
  bool key_first = false;
  // The ORIGINAL already opened by the caller (a folder walk opens each
  // file relative to its folder, never through a link): the check looks at
  // this file rather than the path, and hands it to the job.
  std::shared_ptr<UniqueFd> opened_original;
  // Its status, when the caller has just taken it.
  std::optional<struct stat> opened_status;
  // The folder RESULTING is in, opened by the caller: RESULTING is then
  // `resulting_name` in that folder, looked at and made there without the
  // path ever being followed again.
  std::shared_ptr<UniqueFd> resulting_folder;
  std::string resulting_name;
};

// How a request ended.
enum class RequestOutcome {
  kNone,         // no request was waiting
  kJobRaised,    // every check passed: the job is ready (the window has raised it)
  kRefused,      // a file check or the user refused; its box was shown
  kNoUsableKey,  // no key in force, or one too long; its box was shown
};

// Why a request was refused, as the check decided it: the box it showed
// (id, caption, text, in the user's language), or the question the user
// declined. Front ends tell the reason from this value, never from what the
// screen showed; they decide by the id, never by the words.
struct Refusal {
  PromptId id = PromptId::kNotice;
  std::string caption;
  std::string text;
  BoxStyle style = BoxStyle::kOk;
  bool declined = false;  // the user answered No to this question
};

struct CheckedRequest {
  RequestOutcome outcome = RequestOutcome::kRefused;
  // With kRefused and kNoUsableKey: why.
  Refusal refusal;
  // With kJobRaised: everything the job reads. The key is '0'-extended.
  JobInput input;
  // decrypt: the nickname the file's header names, once the head was read.
  std::string header_nickname;
};

// Checks the request step by step with the user, in this order: both paths
// named, the ORIGINAL present and a regular file, not the same file as
// RESULTING, an existing RESULTING (never a folder or device) replaced only
// on Yes, the length limits (encrypt), a key in force (and not too long, to
// encrypt), and the head of the file to decrypt. `before_head_read` is
// called once every other check has passed, before the head is read.
CheckedRequest CheckFileRequest(const FileRequest& request, UserPrompt& prompt,
                                const std::function<void()>& before_head_read = {});

// key_text followed by '0' up to 64 characters (unchanged when longer).
std::string ExtendKeyText(std::string_view key_text);

// Captions and texts the other modules share: English, marked for the
// catalogue and shown as Tr(kExistsCaption). The functions give their text in
// the user's language.
inline constexpr std::string_view kExistsCaption = N_("RESULTING File ALREADY EXISTS");
inline constexpr std::string_view kNoKeyEncryptCaption = N_("You Haven't Entered A Key Yet.");
inline constexpr std::string_view kNoKeyDecryptCaption = N_("Need More Data From You.");

// The length refusals, shared with the file side and the command-line file.
inline constexpr std::string_view kTooBigForProgramCaption = N_("Designated File Is Too Big For This Program");
inline constexpr std::string_view kTooBigToEncryptCaption = N_("File You Designated Is Too Big.");
// "Max Allowed File Size Is 2000000500 Bytes".
std::string TooBigToEncryptText();

// Refusals of files that are not regular files: the ORIGINAL (at the
// request) and an existing RESULTING (never replaced).
inline constexpr std::string_view kOriginalNotRegularCaption = N_("ORIGINAL Is Not A Regular File");
std::string OriginalNotRegularText(std::string_view original_path);
std::string ResultingNotRegularText(std::string_view resulting_path);
// The encrypt job's refusal when the ORIGINAL's length changed since the request.
inline constexpr std::string_view kOriginalChangedCaption = N_("ORIGINAL File Changed While Being Encrypted");

// The same-file message, shown with an OK button and no icon wherever the
// two paths name one file.
inline constexpr std::string_view kSameFileCaption = N_("Please Change RESULTING File");
std::string SameFileText(std::string_view original_path, std::string_view resulting_path);

}  // namespace vexo
