// What the simple window says as the user chooses files and types a key:
// the live judgement of the key, the line that says what is still missing,
// the primary button's text, and the name Keep Both gives an output. No
// widget here: the window only puts these texts on screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/FileRequest.h"
#include "base/Translate.h"

namespace vexo {

// A typed key as the rules see it, judged on every keystroke.
struct TypedKeyJudgement {
  // The key rules refuse it: `problem` says which rule, in words; `bad_at`
  // is the character (counted from 0, UTF-8 characters) it refuses first,
  // or -1 for a key that is only too long.
  bool refused = false;
  std::string problem;
  int bad_at = -1;
  // "Strength: About 48 Bits, Weak"; empty for an empty key.
  std::string strength;
};
TypedKeyJudgement JudgeTypedKey(std::string_view key);

// What keeps the primary button disabled, or "" when nothing does:
// "Choose A File", "Type A Key", the key's problem, "Type The Key Again",
// "The Two Keys Differ", or the Save As name's problem. `key_again` counts
// only when `needs_again` (encrypting a key typed by hand).
struct SimpleInputs {
  bool files_chosen = false;
  std::string_view key;
  std::string_view key_again;
  bool needs_again = false;
  std::string_view save_as;   // the nickname to save the key under, or ""
  std::string_view keys_folder;  // where keys are saved; "" when none is in use
};
std::string MissingLine(const SimpleInputs& in);

// "Encrypt report.pdf", "Decrypt 4 Files"; "Encrypt" with no file.
std::string PrimaryText(JobCode job, std::string_view first_name, std::size_t files);
// "4 Files, 2.3 MB".
std::string FilesLine(std::size_t files, std::int64_t bytes);
// "Key 'work' Loaded From Your Saved Keys", from the key file's name.
std::string SavedKeyLoadedLine(std::string_view key_file);
// Said before decrypting a file that leaves nothing to check a key against.
// Marked English: translated where they are shown (Tr).
inline constexpr std::string_view kKeyUncheckableAheadLine =
    N_("This File Leaves Nothing To Check The Key Against: If The Key Is Wrong, The Result Is Meaningless.");
inline constexpr std::string_view kStoppedLine = N_("Stopped, Nothing Written");

// The output Keep Both gives a job on `original`: RESULTING's name with
// " (2)", " (3)", ... before the plain file's extension ("report (2).pdf.vxo",
// "report (2).pdf"), the first that `taken` says is free. RESULTING's own
// path when it is free already.
std::string KeepBothPath(JobCode job, const std::string& original, const std::function<bool(const std::string&)>& taken);

}  // namespace vexo
