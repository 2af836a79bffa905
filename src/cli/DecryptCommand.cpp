#include "cli/DecryptCommand.h"

#include <ostream>

#include "app/KeyHandlers.h"
#include "base/FileHelpers.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"
#include "cli/CliKeys.h"
#include "cli/CliPrompt.h"
#include "container/FileHeader.h"
#include "keys/KeyStore.h"

namespace vexo {

std::string DecryptCommand::Help() const {
  std::string help;
  // TRANSLATORS: "vexo decrypt" is the command and stays as it is; OPTIONS
  // and FILE name what goes there, and .vxo is the encrypted file's
  // extension.
  help.append(_("Usage: vexo decrypt [OPTIONS] FILE.vxo...\n"));
  help += "\n";
  // TRANSLATORS: ".vxo" and the option -o stay as they are; Decrypt Now is
  // the name of a button of the window.
  help.append(_("Decrypts each FILE.vxo into FILE beside it, exactly as VexoSafe's Decrypt Now\n"
                "does, with the same checks and messages. A file whose name does not end in\n"
                ".vxo needs -o.\n"));
  help += "\n";
  // TRANSLATORS: -k NICK and --key-stdin are options and stay as they are.
  help.append(_("The key: -k NICK loads the key saved as NICK; --key-stdin reads it as one line\n"
                "from standard input. Without either, each file's key is loaded from the\n"
                "nickname its header names; when that key is not saved here, it is asked for\n"
                "at the terminal, or the file fails with exit code 3 when standard input is\n"
                "not a terminal. A key that does not fit the file is refused before anything\n"
                "is written, whenever the file's last block allows the check.\n"));
  help += "\n";
  help += OptionsHelp();
  help += "\n";
  help.append(_("Exit codes: 0 success, 1 a file failed, 2 usage, 3 wrong key or key not\n"
                "found. Every FILE is tried; the worst code is returned.\n"));
  return help;
}

int DecryptCommand::PrepareKey(CliPrompt& prompt) {
  if (KeyNamed()) return LoadSavedKey(keys(), prompt, KeyNickname());
  if (KeyFromStdin()) return TakeTypedKey(keys(), console(), prompt, true, false, false, _("Key: "));
  return kExitOk;  // each file's own, from its header
}

KeyLoadResult DecryptCommand::LoadOnce(std::string_view nickname_read) {
  KeyRing& ring = keys();
  auto found = loaded_.find(nickname_read);
  if (found == loaded_.end()) {
    Loaded& load = loaded_[std::string(nickname_read)];
    load.result = LoadKeyIntoForce(ring, nickname_read);
    if (KeyLoadFailure(load.result) == nullptr) {
      load.key_text = ring.key_text;
      load.nickname = ring.nickname;
    }
    return load.result;
  }
  if (KeyLoadFailure(found->second.result) == nullptr) {
    ring.key_text = found->second.key_text;
    ring.nickname = found->second.nickname;
  }
  return found->second.result;
}

int DecryptCommand::PrepareFile(CliPrompt& prompt, const std::string& path, const ParsedHeader* header) {
  if (KeyNamed() || KeyFromStdin()) return kExitOk;
  KeyRing& ring = keys();
  std::ostream& err = console().err();

  // No key of an earlier file may stand in for this file's key.
  WipeBytes(ring.key_text.data(), ring.key_text.size());
  ring.key_text.clear();
  ring.nickname.clear();
  // A file that cannot be read is left to the request, which says why.
  if (header == nullptr) return kExitOk;
  const std::string& nickname_read = header->nickname;

  // The automatic load, as when the Key dialog opens for a -ftd= file; the
  // outcome is told here, in the words of the Decryption Status box.
  const KeyLoadFailureWords* failure = KeyLoadFailure(LoadOnce(nickname_read));
  if (failure == nullptr) {
    if (SaysWhatWasDone()) {
      FixedText<1000> shown(ring.nickname);
      StripSuffix(shown, ".key");
      // TRANSLATORS: %s is the nickname of a saved key.
      err << Printable(path) << ": " << Fill(_("using the key saved as %s"), {Printable(shown.view())}) << '\n';
    }
    return kExitOk;
  }

  if (nickname_read.empty()) {
    err << Printable(path) << ": " << _("the header names no key nickname") << '\n';
  } else {
    err << Printable(path) << ": " << Printable(nickname_read) << ": " << Tr(failure->line) << '\n';
  }
  if (!console().InIsTerminal()) {
    // TRANSLATORS: -k NICK and --key-stdin are options and stay as they are.
    err << Printable(path) << ": " << _("give the key with -k NICK or --key-stdin") << '\n';
    return kExitKey;
  }
  // TRANSLATORS: Asks for the key of the file whose path is %s.
  return TakeTypedKey(ring, console(), prompt, false, false, false, Fill(_("Key for %s: "), {Printable(path)}));
}

}  // namespace vexo
