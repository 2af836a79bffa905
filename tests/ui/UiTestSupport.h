// What the dialog suites share: a scripted prompt, a scripted file chooser,
// a temporary base folder, and a way to answer a dialog that runs modally.
#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/UserPrompt.h"
#include "container/FileJob.h"
#include "support/PromptScript.h"

class QWidget;

namespace vexo::test {

// The dialog suites answer message boxes from the shared script; a test
// checks broken() for boxes it did not expect.
using ScriptedPrompt = PromptScript;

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

// The 32-byte reference job, reporting often: slow enough to be caught
// running and stopped, and it looks for a stop after every block.
JobIo SlowJobIo();

// Every name in the folder.
std::set<std::string> FolderNames(const std::string& folder);

// Runs `answer` on the next modal dialog that appears (polled from the event
// loop), so a test can drive a dialog opened with DoModal.
void WhenModalAppears(std::function<void(QWidget*)> answer, int timeout_ms = 5000);

}  // namespace vexo::test
