/*
 * Core dumps are turned off in two steps, and secret buffers are zeroed whole, terminator byte
 * included.
 */
#include "base/Secrets.h"

#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "base/FileHelpers.h"

namespace vexo {

bool DisableCoreDumps() {
  const rlimit none{0, 0};
  bool ok = setrlimit(RLIMIT_CORE, &none) == 0;
#ifdef __linux__
  // prctl runs even after a failed setrlimit; a failure in either step leaves ok false.
  ok = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && ok;
#endif
  return ok;
}

void WipeText(TextSpan text) {
  WipeBytes(text.data, text.capacity + 1);  // the terminator's byte too
  *text.length = 0;
}

}  // namespace vexo
