#include "base/FileHelpers.h"
#include "base/Secrets.h"
#include "ui/Tarnel.h"

int main(int argc, char** argv) {
  // Keys pass through this process's memory: never into a core file.
  vexo::DisableCoreDumps();
  vexo::IgnoreFileSizeSignal();
  vexo::CTarnelApp app;
  return app.InitInstance(argc, argv);
}
