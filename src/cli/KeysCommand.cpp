#include "cli/KeysCommand.h"

#include <sys/stat.h>

#include <array>
#include <ostream>

#include "cli/CliKeyView.h"
#include "cli/CliKeys.h"
#include "cli/CliPrompt.h"
#include "keys/KeyStore.h"
#include "keys/KeyText.h"

namespace vexo {

namespace {

constexpr std::array<OptionRule, 3> kOptions{{
    {"--key-stdin", false},
    {"--force", false},
    {"--reveal", false},
}};

// Which options each action takes.
bool Allowed(std::string_view action, std::string_view option) {
  if (option == "--key-stdin") return action == "save";
  if (option == "--force") return action == "save" || action == "delete";
  if (option == "--reveal") return action == "show";
  return false;
}

}  // namespace

std::string KeysCommand::Help() const {
  return "Usage: vexo keys list\n"
         "       vexo keys save NICK [--key-stdin] [--force]\n"
         "       vexo keys delete NICK [--force]\n"
         "       vexo keys show NICK [--reveal]\n"
         "\n"
         "The keys saved under nicknames in the keys folder, shared with VexoSafe's\n"
         "Key dialog.\n"
         "\n"
         "  list     the nicknames, one a line\n"
         "  save     saves a key as NICK (letters, digits, '-' and '_'; anything else\n"
         "           becomes '_'). The key is read as one line from standard input\n"
         "           with --key-stdin, or asked for twice at the terminal.\n"
         "  delete   deletes the key saved as NICK\n"
         "  show     prints the key saved as NICK; only to a terminal, or anywhere\n"
         "           with --reveal\n"
         "\n"
         "An existing key is replaced, and a key deleted, only with --force or a yes\n"
         "typed at the terminal; when standard input is not a terminal nothing is\n"
         "changed without --force.\n"
         "\n"
         "Exit codes: 0 success, 1 refused or failed, 2 usage, 3 no usable key or\n"
         "key not found.\n";
}

int KeysCommand::Parse(const std::vector<std::string>& args, std::string& error) {
  ParsedArgs parsed;
  if (!ParseArgs(args, kOptions, parsed, error)) return kExitUsage;
  SetHelpAsked(parsed.help);
  if (parsed.help) return kExitOk;
  if (parsed.operands.empty()) {
    error = "list, save, delete or show?";
    return kExitUsage;
  }
  action_ = parsed.operands.front();
  const std::size_t wanted = action_ == "list" ? 1 : 2;
  if (action_ != "list" && action_ != "save" && action_ != "delete" && action_ != "show") {
    error = "unknown action '" + action_ + "'";
    return kExitUsage;
  }
  if (parsed.operands.size() != wanted) {
    error = wanted == 1 ? "'list' takes no nickname" : "'" + action_ + "' takes one nickname";
    return kExitUsage;
  }
  for (const std::string& flag : parsed.flags) {
    if (!Allowed(action_, flag)) {
      error = "'" + action_ + "' does not take " + flag;
      return kExitUsage;
    }
  }
  if (wanted == 2) nickname_ = parsed.operands[1];
  key_stdin_ = parsed.Has("--key-stdin");
  force_ = parsed.Has("--force");
  reveal_ = parsed.Has("--reveal");
  if (action_ == "show" && !reveal_ && !console().OutIsTerminal()) {
    error = "standard output is not a terminal: add --reveal to print the key there";
    return kExitUsage;
  }
  return kExitOk;
}

int KeysCommand::Execute() {
  if (action_ == "list") return List();
  if (action_ == "save") return Save();
  if (action_ == "delete") return Delete();
  return Show();
}

int KeysCommand::List() {
  CliKeyView view;
  ListKeyFiles(state(), view);
  for (const std::string& item : view.Items()) console().out() << item << '\n';
  return kExitOk;
}

int KeysCommand::Save() {
  ProgramState& s = state();
  CliPrompt prompt(console(), force_);
  CliKeyView view;
  const int read = ReadTypedKey(console(), key_stdin_, true, "Key: ", view.m_keyShown);
  if (read != kExitOk) return read;
  view.m_nicknameTyped = nickname_;
  const int rc = SaveKeyFile(s, prompt, view, clock());
  if (rc == kKeyStoreOk) return kExitOk;
  const bool key_unusable = s.key_check_result == kKeyInvalidCharacter || s.key_check_result == kKeyTooLong;
  return key_unusable || s.key_text.empty() ? kExitKey : kExitFileFailed;
}

int KeysCommand::Delete() {
  // The store asks first and fails after; a nickname with no key behind it
  // is told at once.
  const std::string path = state().keys_folder.str() + nickname_ + ".key";
  struct stat st {};
  if (!IsBareFileName(nickname_ + ".key") || lstat(path.c_str(), &st) != 0) {
    console().err() << "vexo keys delete: no key is saved as " << nickname_ << '\n';
    return kExitKey;
  }
  CliPrompt prompt(console(), force_);
  CliKeyView view(nickname_);
  const int rc = DeleteKeyFile(state(), prompt, view);
  return rc == kKeyStoreOk ? kExitOk : kExitFileFailed;
}

int KeysCommand::Show() {
  CliPrompt prompt(console(), false);
  if (LoadSavedKey(state(), prompt, nickname_) != kExitOk) return kExitKey;
  if (state().key_text.empty()) {
    console().err() << "vexo keys show: the key file of " << nickname_ << " holds no key\n";
    return kExitKey;
  }
  console().out() << state().key_text.view() << '\n';
  return kExitOk;
}

}  // namespace vexo
