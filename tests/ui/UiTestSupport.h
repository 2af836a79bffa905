// What the dialog suites share: a scripted prompt, a scripted file chooser,
// a temporary base folder, and a way to answer a dialog that runs modally.
#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/UserPrompt.h"

class QWidget;

namespace vexo::test {

// Records every message box and answers from a queue; a box that was not
// expected is recorded in `unexpected` and answered No / OK.
class ScriptedPrompt final : public UserPrompt {
 public:
  struct Box {
    std::string text;
    std::string caption;
    BoxStyle style;
  };
  BoxResult MessageBox(std::string_view text, std::string_view caption, BoxStyle style) override;

  void Expect(BoxResult answer) { answers.push_back(answer); }
  std::deque<BoxResult> answers;
  std::vector<Box> shown;
  std::vector<Box> unexpected;
};

class ScriptedChooser final : public FileChooser {
 public:
  std::optional<std::string> ChooseOpenFile(std::string_view initial) override;
  std::optional<std::string> ChooseSaveFile(std::string_view initial) override;
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> initials;
};

// A fresh folder, removed with its content at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string folder() const { return path_ + "/"; }
  std::string Write(const std::string& name, const std::string& bytes) const;
  static std::string Read(const std::string& path);

 private:
  std::string path_;
};

// Runs `answer` on the next modal dialog that appears (polled from the event
// loop), so a test can drive a dialog opened with DoModal.
void WhenModalAppears(std::function<void(QWidget*)> answer, int timeout_ms = 5000);

}  // namespace vexo::test
