#include "cli/KeysCommand.h"

#include <sys/stat.h>

#include <array>
#include <ostream>

#include "app/KeyHandlers.h"
#include "base/FileHelpers.h"
#include "base/Translate.h"
#include "cli/CliKeys.h"
#include "cli/CliPrompt.h"
#include "keys/KeyStore.h"
#include "keys/KeyText.h"

namespace vexo {

namespace {

// A nickname the key store keeps unchanged as its file name: letters,
// digits, '-' and '_' (the store turns anything else, '.' included, into '_').
bool IsPlainNickname(std::string_view nickname) {
  return !nickname.empty() && KeyFileNameOf(nickname) == std::string(nickname) + ".key";
}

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
  std::string help;
  // TRANSLATORS: "vexo keys", its actions list, save, delete and show, and
  // the options --key-stdin, --force and --reveal stay as they are; NICK
  // names what goes there. Keep the columns.
  help.append(_("Usage: vexo keys list\n"
                "       vexo keys save NICK [--key-stdin] [--force]\n"
                "       vexo keys delete NICK [--force]\n"
                "       vexo keys show NICK [--reveal]\n"));
  help += "\n";
  // TRANSLATORS: Key is the name of a dialog of the window.
  help.append(_("The keys saved under nicknames in the keys folder, shared with VexoSafe's\n"
                "Key dialog.\n"));
  help += "\n";
  // TRANSLATORS: The actions list, save, delete and show, and the options
  // --key-stdin and --reveal stay as they are; NICK names what goes there.
  // Keep the column where the descriptions start.
  help.append(_("  list     the nicknames, one a line\n"
                "  save     saves a key as NICK (letters, digits, '-' and '_'). The key is\n"
                "           read as one line from standard input with --key-stdin, or asked\n"
                "           for twice at the terminal.\n"
                "  delete   deletes the key saved as NICK\n"
                "  show     prints the key saved as NICK; only to a terminal, or anywhere\n"
                "           with --reveal\n"));
  help += "\n";
  // TRANSLATORS: --force is an option and stays as it is.
  help.append(_("An existing key is replaced, and a key deleted, only with --force or a yes\n"
                "typed at the terminal; when standard input is not a terminal nothing is\n"
                "changed without --force.\n"));
  help += "\n";
  help.append(_("Exit codes: 0 success, 1 refused or failed, 2 usage, 3 no usable key or\n"
                "key not found.\n"));
  return help;
}

int KeysCommand::Parse(const std::vector<std::string>& args, std::string& error) {
  ParsedArgs parsed;
  int code = kExitOk;
  if (!TakeOptions(args, kOptions, parsed, error, code)) return code;
  if (parsed.operands.empty()) {
    // TRANSLATORS: list, save, delete and show are the actions of "vexo keys"
    // and stay as they are.
    error = _("list, save, delete or show?");
    return kExitUsage;
  }
  action_ = parsed.operands.front();
  const std::size_t wanted = action_ == "list" ? 1 : 2;
  if (action_ != "list" && action_ != "save" && action_ != "delete" && action_ != "show") {
    error = Fill(_("unknown action '%s'"), {action_});
    return kExitUsage;
  }
  if (parsed.operands.size() != wanted) {
    // TRANSLATORS: 'list' is an action of "vexo keys" and stays as it is.
    error = wanted == 1 ? std::string(_("'list' takes no nickname"))
                        // TRANSLATORS: %s is an action of "vexo keys" (save, delete
                        // or show) and stays as it is.
                        : Fill(_("'%s' takes one nickname"), {action_});
    return kExitUsage;
  }
  for (const std::string& flag : parsed.flags) {
    if (!Allowed(action_, flag)) {
      // TRANSLATORS: %1$s is an action of "vexo keys", %2$s an option.
      error = Fill(_("'%1$s' does not take %2$s"), {action_, flag});
      return kExitUsage;
    }
  }
  if (wanted == 2) nickname_ = parsed.operands[1];
  // A nickname is saved only under its own name: two nicknames never share
  // a key file, so --force replaces only the key saved under the same one.
  if (action_ == "save" && !IsPlainNickname(nickname_)) {
    // TRANSLATORS: %1$s is the nickname given, %2$s the longest a nickname
    // may be, in characters.
    error = Fill(_("'%1$s' cannot be a nickname: use letters, digits, '-' and '_' (at most %2$s)"),
                 {Printable(nickname_), std::to_string(kMaxNicknameLength)});
    return kExitUsage;
  }
  key_stdin_ = parsed.Has("--key-stdin");
  force_ = parsed.Has("--force");
  reveal_ = parsed.Has("--reveal");
  if (action_ == "show" && !reveal_ && !console().OutIsTerminal()) {
    // TRANSLATORS: --reveal is an option and stays as it is.
    error = _("standard output is not a terminal: add --reveal to print the key there");
    return kExitUsage;
  }
  return kExitOk;
}

int KeysCommand::Execute() {
  // A refused keys folder (told at start) holds no keys: every action fails
  // as a refusal, and nothing is looked for elsewhere, the working
  // directory least of all.
  if (keys().keys_folder.empty()) {
    const std::string_view refusal = action_ == "list"   ? _("no keys folder is in use; no key is listed")
                                     : action_ == "save" ? _("no keys folder is in use; nothing was saved")
                                     : action_ == "show" ? _("no keys folder is in use; no key is shown")
                                                         : _("no keys folder is in use; nothing was deleted");
    console().err() << "vexo keys " << action_ << ": " << refusal << '\n';
    return kExitFileFailed;
  }
  if (action_ == "list") return List();
  if (action_ == "save") return Save();
  if (action_ == "delete") return Delete();
  return Show();
}

int KeysCommand::List() {
  for (const std::string& name : ListKeys(keys().keys_folder)) console().out() << Printable(name) << '\n';
  return kExitOk;
}

// Save Key Now of the Key dialog: the same checks, questions and words, in
// the same order.
int KeysCommand::Save() {
  KeyRing& ring = keys();
  CliPrompt prompt(console(), force_);
  // TRANSLATORS: What a question is about, as in "the key saved as home
  // exists; replace it?"; %s is the nickname.
  prompt.SetSubject(Fill(_("the key saved as %s"), {nickname_}));
  const int checked = TakeTypedKey(ring, console(), prompt, key_stdin_, true, true, _("Key: "));
  if (checked != kExitOk) return checked;
  // Any later refusal: for want of a key, or of the save itself.
  const int refused = ring.key_text.empty() ? kExitKey : kExitFileFailed;

  const NicknameSave step = SaveKeyUnder(KeyToSave{.folder = ring.keys_folder,
                                                   .master_key_text = ring.master_key_text,
                                                   .key_text = ring.key_text,
                                                   .previous_nickname = ring.nickname},
                                         prompt, nickname_, clock(), [] {});
  TellKeySave(prompt, step);
  return step.saved == KeySaveResult::kSaved ? kExitOk : refused;
}

int KeysCommand::Delete() {
  const std::string name = nickname_ + ".key";
  const std::string& folder = keys().keys_folder;
  // A nickname with no key behind it is told at once, before any question.
  const std::string path = KeyFilePath(folder, name);
  struct stat st {};
  if (!IsBareFileName(name) || lstat(path.c_str(), &st) != 0) {
    // TRANSLATORS: %s is a nickname.
    console().err() << "vexo keys delete: " << Fill(_("no key is saved as %s"), {Printable(nickname_)}) << '\n';
    return kExitKey;
  }
  CliPrompt prompt(console(), force_);
  // TRANSLATORS: What a question is about, as in "delete the key saved as
  // home?"; %s is the nickname.
  prompt.SetSubject(Fill(_("the key saved as %s"), {nickname_}));
  // An empty nickname selects nothing, as no selection in the dialog's list.
  if (nickname_.empty()) {
    TellNoSelection(prompt);
    return kExitFileFailed;
  }
  return DeleteKeyAsking(folder, name, prompt) == KeyDeleteAnswer::kDeleted ? kExitOk : kExitFileFailed;
}

int KeysCommand::Show() {
  CliPrompt prompt(console(), false);
  if (LoadSavedKey(keys(), prompt, nickname_) != kExitOk) return kExitKey;
  if (keys().key_text.empty()) {
    // TRANSLATORS: %s is a nickname.
    console().err() << "vexo keys show: " << Fill(_("the key file of %s holds no key"), {Printable(nickname_)})
                    << '\n';
    return kExitKey;
  }
  console().out() << keys().key_text << '\n';
  return kExitOk;
}

}  // namespace vexo
