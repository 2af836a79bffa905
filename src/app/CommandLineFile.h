// A file named on the command line with -ftd=: loaded for decryption at
// start-up, its key then loaded by the nickname its header names.
#pragma once

#include "app/FileSide.h"
#include "app/ProgramState.h"
#include "base/UserPrompt.h"

namespace vexo {

// Fills the ORIGINAL and RESULTING boxes from file_to_decrypt (RESULTING is
// the path without its last four characters), reads the header's nickname
// into nickname_read and raises auto_key_load. A file longer than the
// program takes is refused with a message and loads nothing. Does nothing
// when no file was named.
void LoadCommandLineFile(ProgramState& state, UserPrompt& prompt, FileSideView& view);

}  // namespace vexo
