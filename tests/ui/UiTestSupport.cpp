/*
 * Provides the helpers the dialog suites share: a file chooser that replays queued answers and
 * records each starting path, a temporary folder removed with its contents on destruction, a
 * slower-reporting job setup, a folder listing, and a poller that hands the next modal dialog to a
 * callback. WhenModalAppears must be called before the dialog opens, because its checks run inside
 * the dialog's own event loop.
 */
#include "UiTestSupport.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace vexo::test {

std::optional<std::string> ScriptedChooser::ChooseOpenFile(std::string_view initial) {
  initials.emplace_back(initial);
  // With the queue exhausted, every further request gets no file.
  if (answers.empty()) return std::nullopt;
  auto r = answers.front();
  answers.pop_front();
  return r;
}

std::optional<std::string> ScriptedChooser::ChooseSaveFile(std::string_view initial) {
  // Save requests use the same queue and record, so tests script both kinds in call order.
  return ChooseOpenFile(initial);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vexo-ui-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::string p = folder() + name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

std::string TempDir::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

JobIo SlowJobIo() {
  JobIo io = ReferenceJobIo();
  io.min_report_interval = std::chrono::milliseconds(50);
  return io;
}

std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

void WhenModalAppears(std::function<void(QWidget*)> answer, int timeout_ms) {
  auto* timer = new QTimer(qApp);
  // Counts 20 ms ticks; 5000 ms gives 250 checks.
  auto left = std::make_shared<int>(timeout_ms / 20);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, left] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      timer->stop();
      // deleteLater, because the timer is still emitting the signal running this lambda.
      timer->deleteLater();
      answer(w);
    } else if (--*left <= 0) {
      // Without a modal dialog in time, polling stops silently and `answer` never runs.
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(20);
}

}  // namespace vexo::test
