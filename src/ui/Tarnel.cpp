#include "ui/Tarnel.h"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "app/BaseFolder.h"
#include "app/KeyHandlers.h"
#include "app/ProgramState.h"
#include "app/StartUp.h"
#include "ui/Framework.h"
#include "ui/StopSignals.h"
#include "ui/TarnelDlg.h"

namespace vexo {

int CTarnelApp::InitInstance(int argc, char** argv) {
  // Without VEXOSAFE the program works in the user's data folder, where its
  // help files are put on the first run. Then the process inputs are read,
  // before Qt sees the arguments.
  PrepareBaseFolder();
  ProcessInputs inputs = ReadProcessInputs(argc, argv);
  QApplication app(argc, argv);
  // Qt has taken its own options out of argv: what is left names the files.
  inputs.files = CommandLineFiles(std::vector<std::string>(argv, argv + argc));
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
  int ended_by_signal = 0;
  {
    CTarnelDlg dlg(*state, prompt, chooser, std::move(inputs));
    QObject::connect(&stop_signals, &StopSignalWatch::stopAsked, &dlg, [&dlg](int signal_number) {
      dlg.OnStopSignal(signal_number);
    });
    dlg.DoModal();
    ended_by_signal = dlg.EndedBySignal();
  }
  return ended_by_signal != 0 ? 128 + ended_by_signal : 0;
}

}  // namespace vexo
