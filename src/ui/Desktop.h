// What the window asks of the desktop beyond opening a file: showing a file
// in the file manager, and watching a program it started so that a failure
// is told rather than lost.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/UserPrompt.h"
#include "platform/Process.h"

class QObject;

namespace vexo {

// Watches `program` from the UI thread's event loop; when it ends in
// failure, `failed` runs there with its exit status. A program still
// running after a minute (one that waits for the window it opened) is left
// alone. The watch belongs to `owner`.
void WatchProgram(QObject* owner, std::unique_ptr<WatchedProgram> program, std::function<void(int)> failed);

// The same, telling the user: a box (OK, exclamation) with `caption` whose
// text names `name` and how it failed, after `subject` when there is one.
void WatchAndTell(QObject* owner, std::unique_ptr<WatchedProgram> program, const std::string& name,
                  const std::string& caption, const std::string& subject, UserPrompt& prompt);

// Asks the file manager over D-Bus to show `path` selected in its folder.
// False when there is no session bus or no file manager answered; the
// caller then opens the folder itself.
bool ShowInFileManager(const std::string& path);
// Shows `path` in the file manager, or opens its folder through the
// desktop's opener when no file manager answered; a failure is told in a
// box with `failed_caption`.
void ShowInFolderOrTell(QObject* owner, const std::string& path, const std::string& failed_caption,
                        UserPrompt& prompt);

}  // namespace vexo
