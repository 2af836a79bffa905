#include "ui/Tarnel.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/BaseFolder.h"
#include "app/KeyHandlers.h"
#include "app/ProgramState.h"
#include "app/StartUp.h"
#include "base/FileHelpers.h"
#include "base/Translate.h"
#include "ui/Framework.h"
#include "ui/StopSignals.h"
#include "ui/SimpleWindow.h"
#include "ui/TarnelDlg.h"

namespace vexo {

namespace {

// The prompt of start-up's notices: none is shown once a signal asked the
// program to end.
class StartUpPrompt final : public UserPrompt {
 public:
  StartUpPrompt(UserPrompt& inner, const int& ended_by_signal) : inner_(inner), ended_by_signal_(ended_by_signal) {}
  BoxResult Show(PromptId id, std::string_view text, std::string_view caption, BoxStyle style) override {
    if (ended_by_signal_ != 0) return IsQuestion(style) ? BoxResult::kNo : BoxResult::kOk;
    return inner_.Show(id, text, caption, style);
  }

 private:
  UserPrompt& inner_;
  const int& ended_by_signal_;
};

}  // namespace

void StartWindowTranslations() {
  // Qt took the whole locale from the environment; numbers the program reads
  // and writes keep the C form (numbers shown use the user's form by
  // LocalNumber).
  std::setlocale(LC_NUMERIC, "C");
  StartTranslations(LocaleFolderBesideProgram());
  // Qt's own texts (standard buttons, file chooser) in the same language.
  static QTranslator qt_texts;
  if (qt_texts.isEmpty() &&
      qt_texts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&qt_texts);
  }
}

int CTarnelApp::InitInstance(int argc, char** argv) {
  // The window's own options go first; the arguments left (their own
  // storage, kept for the whole run as Qt asks) are what the rest reads.
  std::vector<std::string> given(argv, argv + argc);
  const std::optional<bool> simple_asked = TakeWindowChoice(given);
  std::vector<char*> args;
  for (std::string& arg : given) args.push_back(arg.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  // Without VEXOSAFE the program works in the user's data folder, where its
  // help files are put on the first run. Then the process inputs are read,
  // before Qt sees the arguments.
  PrepareBaseFolder();
  ProcessInputs inputs = ReadProcessInputs(count, args.data());
  QApplication app(count, args.data());
  StartWindowTranslations();
  // Qt has taken its own options out of the arguments: what is left names
  // the files.
  inputs.files = CommandLineFiles(std::vector<std::string>(args.data(), args.data() + count));
  QApplication::setApplicationName(QStringLiteral("VexoSafe"));
  // The desktop matches the window to its entry (name and icon) by this.
  QApplication::setDesktopFileName(QStringLiteral("vexosafe"));
  QApplication::setApplicationVersion(QString::fromLatin1(kVersionText));
  QApplication::setWindowIcon(AppIcon());

  // The state is large (every text has its fixed buffer): keep it off the stack.
  auto state = std::make_unique<ProgramState>();
  const KeysWipedAtExit wipe_keys(*state);
  QtUserPrompt prompt;
  QtFileChooser chooser;
  // SIGTERM and SIGHUP (a logout) and SIGINT end the program as Quit
  // would, with no unfinished file left behind.
  StopSignalWatch stop_signals;
  // Start-up runs once, before the window is chosen: the setting decides
  // unless the command line did. A signal while one of its notices is open
  // closes it, shows no other and opens no window.
  int ended_by_signal = 0;
  {
    StartUpPrompt notices(prompt, ended_by_signal);
    const QMetaObject::Connection early =
        QObject::connect(&stop_signals, &StopSignalWatch::stopAsked, [&ended_by_signal](int signal_number) {
          if (ended_by_signal == 0) ended_by_signal = signal_number;
          CloseDialogsOver(nullptr);
        });
    RunWindowStartUp(*state, inputs, notices);
    QObject::disconnect(early);
  }
  inputs.started = true;
  bool simple = simple_asked ? *simple_asked : state->use_simple_window == 1;
  while (ended_by_signal == 0) {
    int result = 0;
    // What the next window takes over: the key in force is in the state;
    // the files are handed on.
    std::vector<std::string> files;
    if (simple) {
      SimpleWindow window(*state, prompt, chooser, inputs);
      QObject::connect(&stop_signals, &StopSignalWatch::stopAsked, &window,
                       [&window](int signal_number) { window.OnStopSignal(signal_number); });
      result = window.Run();
      ended_by_signal = window.EndedBySignal();
      // The main window holds one file.
      if (window.files().size() == 1 && FolderExists(window.files().front()) != 1) files = window.files();
    } else {
      CTarnelDlg dlg(*state, prompt, chooser, inputs);
      QObject::connect(&stop_signals, &StopSignalWatch::stopAsked, &dlg,
                       [&dlg](int signal_number) { dlg.OnStopSignal(signal_number); });
      result = dlg.DoModal();
      ended_by_signal = dlg.EndedBySignal();
      if (!state->original_path.empty()) files.push_back(state->original_path.str());
    }
    if (result != kSwitchWindow || ended_by_signal != 0) break;
    simple = !simple;
    inputs.files = std::move(files);
    state->file_to_decrypt.Clear();
  }
  return ended_by_signal != 0 ? 128 + ended_by_signal : 0;
}

}  // namespace vexo
