// How the program asks and tells the user. The GUI answers with real message
// boxes, the command line on the terminal, tests from a script.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

enum class BoxStyle {
  kOk,                       // OK, no icon
  kOkExclamation,            // OK, exclamation icon
  kYesNo,                    // Yes and No, no icon
  kYesNoExclamationDefaultNo, // Yes and No, exclamation icon, No the default
  // Yes, Yes To All, No and No To All, exclamation icon, No the default: a
  // question that stands for the same question about other files too.
  kYesNoAllExclamationDefaultNo,
};

enum class BoxResult { kOk, kYes, kNo, kYesToAll, kNoToAll };

// Whether a box of this style asks (Yes and No, with or without To All).
constexpr bool IsQuestion(BoxStyle style) {
  return style == BoxStyle::kYesNo || style == BoxStyle::kYesNoExclamationDefaultNo ||
         style == BoxStyle::kYesNoAllExclamationDefaultNo;
}

// What a box is about. A front end decides by the id alone how to ask or
// tell (the terminal asks at a terminal, refuses without --force, or stays
// quiet); the text and caption are for display only.
enum class PromptId {
  kNotice,           // something to read; nothing else follows from it
  kQuestion,         // a Yes/No question of no kind below
  kReplaceOutput,    // an existing RESULTING file: replace it?
  kReplaceSavedKey,  // a key of that nickname is saved: replace it?
  kDeleteSavedKey,   // delete a saved key?
  kNoKey,            // no key in force for the request
  kBusy,             // a job is still running
  kDone,             // a saved key written or deleted: success
  kSendUnprotected,  // send a decrypted file by e-mail, as it is?
  kStopJobAndQuit,   // a job is running: stop it and quit?
};

class UserPrompt {
 public:
  virtual ~UserPrompt() = default;
  // Texts use "\r\n" between lines, as the program words them.
  virtual BoxResult Show(PromptId id, std::string_view text, std::string_view caption, BoxStyle style) = 0;
  // A box of no particular kind: a notice, or a question when it has Yes
  // and No.
  BoxResult MessageBox(std::string_view text, std::string_view caption, BoxStyle style) {
    return Show(IsQuestion(style) ? PromptId::kQuestion : PromptId::kNotice, text, caption, style);
  }
};

// File choosers: the full path chosen, or nothing when cancelled.
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // An existing file; `initial` is a folder followed by "*.*" or a path.
  virtual std::optional<std::string> ChooseOpenFile(std::string_view initial) = 0;
  // A file that need not exist.
  virtual std::optional<std::string> ChooseSaveFile(std::string_view initial) = 0;
  // One or more existing files; none when cancelled. Choosers that take
  // one file at a time give that one.
  virtual std::vector<std::string> ChooseOpenFiles(std::string_view initial) {
    std::optional<std::string> chosen = ChooseOpenFile(initial);
    return chosen ? std::vector<std::string>{*chosen} : std::vector<std::string>{};
  }
};

}  // namespace vexo
