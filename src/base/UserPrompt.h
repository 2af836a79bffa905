// How the program asks and tells the user. The GUI answers with real message
// boxes, the command line on the terminal, tests from a script.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexo {

enum class BoxStyle {
  kOk,                       // OK, no icon
  kOkExclamation,            // OK, exclamation icon
  kYesNo,                    // Yes and No, no icon
  kYesNoExclamationDefaultNo // Yes and No, exclamation icon, No the default
};

enum class BoxResult { kOk, kYes, kNo };

class UserPrompt {
 public:
  virtual ~UserPrompt() = default;
  // Texts use "\r\n" between lines, as the program words them.
  virtual BoxResult MessageBox(std::string_view text, std::string_view caption, BoxStyle style) = 0;
};

// File choosers: the full path chosen, or nothing when cancelled.
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // An existing file; `initial` is a folder followed by "*.*" or a path.
  virtual std::optional<std::string> ChooseOpenFile(std::string_view initial) = 0;
  // A file that need not exist.
  virtual std::optional<std::string> ChooseSaveFile(std::string_view initial) = 0;
};

}  // namespace vexo
