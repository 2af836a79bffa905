#include "cli/EncryptCommand.h"

#include "base/Translate.h"
#include "cli/CliKeys.h"

namespace vexo {

std::string EncryptCommand::Help() const {
  std::string help;
  // TRANSLATORS: "vexo encrypt" is the command and stays as it is; OPTIONS
  // and FILE name what goes there.
  help.append(_("Usage: vexo encrypt [OPTIONS] FILE...\n"));
  help += "\n";
  // TRANSLATORS: ".vxo" is the encrypted file's extension and stays as it
  // is; Encrypt Now is the name of a button of the window.
  help.append(_("Encrypts each FILE into FILE.vxo beside it, exactly as VexoSafe's Encrypt Now\n"
                "does, with the same checks and messages.\n"));
  help += "\n";
  // TRANSLATORS: -k NICK and --key-stdin are options, 'vexo decrypt' is a
  // command: they stay as they are.
  help.append(_("The key: -k NICK loads the key saved as NICK (its name goes into the file's\n"
                "header, so 'vexo decrypt' finds the key by itself); --key-stdin reads it as\n"
                "one line from standard input; otherwise it is asked for twice at the\n"
                "terminal. 1 to 64 letters and digits.\n"));
  help += "\n";
  help += OptionsHelp();
  help += "\n";
  help.append(_("Exit codes: 0 success, 1 a file failed, 2 usage, 3 no usable key or key\n"
                "not found. Every FILE is tried; the worst code is returned.\n"));
  return help;
}

int EncryptCommand::PrepareKey(CliPrompt& prompt) {
  if (KeyNamed()) return LoadSavedKey(keys(), prompt, KeyNickname());
  // A typed key names no key file: the header's nickname stays empty.
  return TakeTypedKey(keys(), console(), prompt, KeyFromStdin(), true, true, _("Key: "));
}

}  // namespace vexo
