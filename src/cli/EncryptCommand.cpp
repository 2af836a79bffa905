#include "cli/EncryptCommand.h"

#include "cli/CliKeys.h"

namespace vexo {

std::string EncryptCommand::Help() const {
  std::string help =
      "Usage: vexo encrypt [OPTIONS] FILE...\n"
      "\n"
      "Encrypts each FILE into FILE.vxo beside it, exactly as VexoSafe's Encrypt Now\n"
      "does, with the same checks and messages.\n"
      "\n"
      "The key: -k NICK loads the key saved as NICK (its name goes into the file's\n"
      "header, so 'vexo decrypt' finds the key by itself); --key-stdin reads it as\n"
      "one line from standard input; otherwise it is asked for twice at the\n"
      "terminal. 1 to 64 letters and digits.\n"
      "\n";
  help += OptionsHelp();
  help +=
      "\n"
      "Exit codes: 0 success, 1 a file failed, 2 usage, 3 no usable key or key\n"
      "not found. Every FILE is tried; the worst code is returned.\n";
  return help;
}

int EncryptCommand::PrepareKey(CliPrompt& prompt) {
  if (KeyNamed()) return LoadSavedKey(keys(), prompt, KeyNickname());
  // A typed key names no key file: the header's nickname stays empty.
  return TakeTypedKey(keys(), console(), prompt, KeyFromStdin(), true, true, "Key: ");
}

}  // namespace vexo
