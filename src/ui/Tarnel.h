// The application: owns the program state and runs the main window.
#pragma once

namespace vexo {

// The window's texts in the user's language: the program's catalogue and Qt's
// own translations. Call once a QApplication exists.
void StartWindowTranslations();

class CTarnelApp {
 public:
  // The program's start; returns the process exit code when the main window
  // has closed.
  int InitInstance(int argc, char** argv);
};

}  // namespace vexo
