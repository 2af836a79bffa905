// The lines the main window shows besides the status line: which key is in
// force, what the last job wrote, and the words for a program of the
// desktop that could not do what it was asked. No widget here: the window
// only puts these texts on screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/ProgramState.h"
#include "base/Translate.h"

namespace vexo {

// "No Key In Force" without a key; "Key In Force: home.key" when the key in
// force is the one of that key file; "Key In Force: Typed (N Bits)" for a
// typed key (or one whose file is not known).
std::string KeyInForceText(std::string_view key_text, std::string_view key_file);

// A length for people: "512 Bytes", "2.4 KB", "13.1 MB", "2.00 GB" (powers
// of 1000, as the speed beside the progress bar), in the user's language and
// with the user's decimal point. Never for a file.
std::string ReadableSize(std::int64_t bytes);

// What a finished job wrote, from its own report: "report.pdf.vxo (482.3 KB)"
// with the RESULTING file's name and its length on disk. Empty when the job
// did not end well or there was none.
std::string ResultLine(const JobReport& report);

// Said after a decrypt whose key could not be checked (no fill bytes, or no
// block at all), and in the Decryption Status report of such a file.
// Marked English: translated where it is shown (Tr).
inline constexpr std::string_view kKeyUncheckedNote =
    N_("The Key Could Not Be Checked For This File. If It Was Wrong, The Result Is Meaningless.");

// True when the encrypted file at `path` leaves nothing to tell a wrong key
// by: its header reads and gives no fill bytes, or no block follows it.
bool KeyUncheckableFile(std::string_view path);

// A desktop program (an opener, a mail program) that failed: `exit_status`
// is its exit status, or nothing when it could not be started at all.
// "xdg-open Could Not Be Started." or "xdg-open Failed: The Action Failed
// (Exit Status 4)."; the xdg tools' documented statuses are put in words.
std::string ProgramFailureText(std::string_view program, std::optional<int> exit_status);

}  // namespace vexo
