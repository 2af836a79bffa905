// Prepares the base folder as the program's start does and prints the
// result and VEXOSAFE, for the install test.
#include <cstdio>
#include <cstdlib>

#include "app/BaseFolder.h"

int main() {
  const int result = vexo::PrepareBaseFolder();
  const char* base = std::getenv("VEXOSAFE");
  std::printf("%d %s\n", result, base ? base : "(unset)");
  return result < 0 ? 1 : 0;
}
