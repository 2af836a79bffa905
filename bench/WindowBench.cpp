// The window on many files, as a user meets it: vexosafe started with FILE
// arguments, the key typed into the Key dialog that opens, and the time
// from the key's OK to the batch's summary. With --simple, the simple
// window: the key typed twice, and the time from Enter to its result line.
// bench/window_many_files.sh runs it beside `vexo encrypt` of the same
// files.
//
//   bench_window [--simple] BASE_FOLDER KEY FILE...
//
// Prints the seconds, or exits 1 when no summary came within a minute.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/DropRun.h"
#include "app/ProgramState.h"
#include "app/StartUp.h"
#include "ui/Framework.h"
#include "ui/Key.h"
#include "ui/SimpleWindow.h"
#include "ui/TarnelDlg.h"

namespace {

// Answers every box as OK or No; the batch's summary stops the clock.
class SummaryWatch final : public vexo::UserPrompt {
 public:
  explicit SummaryWatch(QElapsedTimer& clock) : clock_(clock) {}
  vexo::BoxResult Show(vexo::PromptId, std::string_view text, std::string_view caption,
                       vexo::BoxStyle style) override {
    if (caption == vexo::kQueueSummaryCaption) {
      seconds_ = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
      summary_ = std::string(text);
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
    return vexo::IsQuestion(style) ? vexo::BoxResult::kNo : vexo::BoxResult::kOk;
  }
  double seconds() const { return seconds_; }
  const std::string& summary() const { return summary_; }

 private:
  QElapsedTimer& clock_;
  double seconds_ = -1;
  std::string summary_;
};

class NoChooser final : public vexo::FileChooser {
 public:
  std::optional<std::string> ChooseOpenFile(std::string_view) override { return std::nullopt; }
  std::optional<std::string> ChooseSaveFile(std::string_view) override { return std::nullopt; }
};

}  // namespace

// The simple window: the files chosen by the command line, the key typed
// twice, Enter; the seconds to the result line, or -1.
double RunSimpleWindow(vexo::ProgramState& state, vexo::UserPrompt& prompt, vexo::FileChooser& chooser,
                       const vexo::ProcessInputs& inputs, const QString& key, std::string& result) {
  vexo::SimpleWindow window(state, prompt, chooser, inputs);
  window.ShowModeless();
  window.keyField()->setText(key);
  window.keyAgainField()->setText(key);
  QElapsedTimer clock;
  double seconds = -1;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (window.Running() || window.resultLine()->text().isEmpty()) return;
    seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    result = window.resultLine()->text().toStdString();
    QApplication::quit();
  });
  QTimer::singleShot(0, [&] {
    clock.start();
    window.StartJob();
    watch.start(1);
  });
  QTimer::singleShot(60000, qApp, &QApplication::quit);
  QApplication::exec();
  return seconds;
}

int main(int argc, char** argv) {
  const bool simple = argc > 1 && std::string(argv[1]) == "--simple";
  if (simple) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_window [--simple] BASE_FOLDER KEY FILE...\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::string base = argv[1];
  const QString key = QString::fromUtf8(argv[2]);
  std::vector<std::string> args{"vexosafe"};
  for (int i = 3; i < argc; ++i) args.emplace_back(argv[i]);

  QElapsedTimer clock;
  SummaryWatch prompt(clock);
  NoChooser chooser;
  vexo::ProgramState state;
  vexo::ProcessInputs inputs{base, base, args};
  if (simple) {
    std::string result;
    const double seconds = RunSimpleWindow(state, prompt, chooser, inputs, key, result);
    if (seconds < 0) {
      std::fprintf(stderr, "no result came\n");
      return 1;
    }
    std::printf("%.4f\n", seconds);
    std::fprintf(stderr, "%s\n", result.c_str());
    return 0;
  }
  auto window = std::make_unique<vexo::CTarnelDlg>(state, prompt, chooser, inputs);

  // The Key dialog opens for the files: the key is typed and OK pressed.
  QTimer typist;
  QObject::connect(&typist, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<vexo::CKeyDlg*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    typist.stop();
    dialog->ControlAs<QLineEdit>(vexo::CKeyDlg::IDC_KEY_FIELD)->setText(key);
    clock.start();
    dialog->ControlAs<QAbstractButton>(vexo::CKeyDlg::IDC_KEY_OK)->click();
  });
  typist.start(5);
  QTimer::singleShot(60000, qApp, &QApplication::quit);
  window->ShowModeless();
  app.exec();
  window.reset();
  if (prompt.seconds() < 0) {
    std::fprintf(stderr, "no summary came\n");
    return 1;
  }
  std::printf("%.4f\n", prompt.seconds());
  std::fprintf(stderr, "%s\n", prompt.summary().c_str());
  return 0;
}
