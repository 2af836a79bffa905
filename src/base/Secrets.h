// Keeping secrets out of places they could leak to: no core dump of the
// process, and text buffers zeroed whole when a key in them is done with.
#pragma once

#include "base/FixedText.h"

namespace vexo {

// Turns core dumps of this process off for good: the core file size limit
// becomes 0 (the hard limit too, so nothing later can raise it) and, on
// Linux, the process is marked not dumpable, which also keeps other
// processes of the same user from reading its memory. Called first thing in
// main by both programs. False when a step failed (the program runs on).
bool DisableCoreDumps();

// Zeros every byte of a text's buffer, not only its present content (a
// shorter value assigned over a longer one leaves the rest behind), and
// leaves the text empty.
void WipeText(TextSpan text);

}  // namespace vexo
