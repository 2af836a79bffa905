// The application: owns the program state and runs the main window.
#pragma once

namespace vexo {

class CTarnelApp {
 public:
  // The program's start; returns the process exit code when the main window
  // has closed.
  int InitInstance(int argc, char** argv);
};

}  // namespace vexo
