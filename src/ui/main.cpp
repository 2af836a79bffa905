#include "ui/Tarnel.h"

int main(int argc, char** argv) {
  vexo::CTarnelApp app;
  return app.InitInstance(argc, argv);
}
