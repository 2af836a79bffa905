/*
 * Watches programs that the window started and shows a file in its folder, all from the UI
 * thread's event loop. WatchProgram polls a WatchedProgram every 100 ms with a timer owned by
 * `owner` and calls `failed` only when a poll reports kFailed. WatchAndTell turns that call into a
 * warning box. ShowInFolderOrTell first asks the file manager over D-Bus; when none answers, it
 * opens the folder through OpenWatched and watches that opener with WatchAndTell.
 */
#include "ui/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include "app/FileSide.h"
#include "app/WindowLines.h"
#include "ui/Framework.h"

namespace vexo {

void WatchProgram(QObject* owner, std::unique_ptr<WatchedProgram> program, std::function<void(int)> failed) {
  // An opener usually ends within a second.
  constexpr int kPollMs = 100;
  // At 100 ms per poll, 600 polls give about 60 seconds before a program that is still running is
  // left alone.
  constexpr int kPollsAtMost = 600;
  // The lambda shares ownership, so the program lives as long as the connection that holds the
  // lambda, which goes with the timer.
  std::shared_ptr<WatchedProgram> watched(std::move(program));
  auto* timer = new QTimer(owner);
  auto polls = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, owner, [timer, watched, polls, failed = std::move(failed)] {
    const WatchedProgram::State state = watched->Poll();
    // Only running polls count. The 600th running poll makes ++*polls equal 600, which is not
    // below the cap, so control falls through and stops the timer without calling `failed`,
    // because the state is kRunning.
    if (state == WatchedProgram::State::kRunning && ++*polls < kPollsAtMost) return;
    timer->stop();
    // deleteLater is used because this code runs inside the timer's own timeout signal.
    timer->deleteLater();
    if (state == WatchedProgram::State::kFailed) failed(watched->exit_status());
  });
  timer->start(kPollMs);
}

void WatchAndTell(QObject* owner, std::unique_ptr<WatchedProgram> program, const std::string& name,
                  const std::string& caption, const std::string& subject, UserPrompt& prompt) {
  // The prompt is held by pointer, so it has to outlive the watch.
  UserPrompt* told = &prompt;
  const QPointer<QObject> alive(owner);
  WatchProgram(owner, std::move(program), [alive, told, name, caption, subject](int status) {
    // The box is shown only if `owner` still exists when the failure arrives.
    if (!alive) return;
    const std::string how = ProgramFailureText(name, status);
    told->MessageBox(subject.empty() ? how : subject + "\r\n\r\n" + how, caption, BoxStyle::kOkExclamation);
  });
}

bool ShowInFileManager(const std::string& path) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(ToQ(path)).toString()} << QString();
  // A file manager started for the call may take a moment; not longer.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  // Only a real reply counts. An error reply, or no answer within the 5000 ms timeout, gives
  // false.
  return reply.type() == QDBusMessage::ReplyMessage;
}

void ShowInFolderOrTell(QObject* owner, const std::string& path, const std::string& failed_caption,
                        UserPrompt& prompt) {
  if (path.empty() || ShowInFileManager(path)) return;
  // No file manager answered: the folder itself, through the desktop's opener.
  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  std::unique_ptr<WatchedProgram> opener = OpenWatched(folder.empty() ? "." : folder);
  // A null opener could not be started at all: the user is told at once, with no exit status.
  if (!opener) {
    prompt.MessageBox(folder + "\r\n\r\n" + ProgramFailureText(kOpenerProgram, std::nullopt), failed_caption,
                      BoxStyle::kOkExclamation);
    return;
  }
  WatchAndTell(owner, std::move(opener), std::string(kOpenerProgram), failed_caption, folder, prompt);
}

}  // namespace vexo
