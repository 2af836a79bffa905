// Where the vexo command takes a key from. Keys never travel on the command
// line: a key is loaded from a saved nickname, read as one line from
// standard input, or typed at the terminal with the echo off.
#pragma once

#include <string>
#include <string_view>

#include "app/KeyRing.h"
#include "base/UserPrompt.h"
#include "cli/Console.h"
#include "keys/KeyStore.h"

namespace vexo {

// Reads the text of a typed key. from_stdin: one line of standard input
// (echo off when it is a terminal). Otherwise the key is asked for at the
// terminal, twice when `confirm` (the two must agree); when standard input
// is not a terminal nothing is read and the key stays empty. kExitOk, or
// kExitKey when the two typings differ (said on standard error).
int ReadTypedKey(Console& console, bool from_stdin, bool confirm, std::string_view question, std::string& key);

// ReadTypedKey, then the Key dialog's check (CheckKeyText): a key it
// accepts is in force, an empty one leaves no key in force. kExitOk, or
// kExitKey after the check's message.
int TakeTypedKey(KeyRing& ring, Console& console, UserPrompt& prompt, bool from_stdin, bool confirm,
                 bool encrypting, std::string_view question);

// Loads the key file `file_name` of the keys folder into force, as the Key
// dialog's loads do: key_text becomes the loaded key and nickname becomes
// file_name; a file that cannot be loaded changes neither.
KeyLoadResult LoadKeyIntoForce(KeyRing& ring, std::string_view file_name);

// Loads the key saved as `nickname` (LoadKeyIntoForce of nickname + ".key")
// and says, as a double-click on it in the Key dialog would, why it could
// not. kExitOk, or kExitKey after the message.
int LoadSavedKey(KeyRing& ring, UserPrompt& prompt, std::string_view nickname);

}  // namespace vexo
