#include "app/StartUp.h"

#include <memory>

#include "app/BaseFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "cipher/BulkCipher.h"
#include "base/FileHelpers.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"
#include "settings/Settings.h"
#include "app/BaseFolder.h"
#include "app/KeyHandlers.h"
#include "keys/KeyStore.h"

namespace vexo {

namespace {

// Folder = base + sub; created (one level) when missing. An overlong base
// leaves the folder text empty rather than cut: paths built on it are then
// relative to the working directory, never a wrong folder.
void MakeFolder(TextSpan folder, std::string_view base, std::string_view sub, long capacity,
                unsigned mode) {
  folder.Clear();
  std::string joined(base);
  joined += sub;
  if (!BoundedCopy(folder, joined, capacity)) return;
  if (FolderExists(folder.view()) != 1) CreateFolder(folder.view(), mode);
}

bool Refused(OwnFolderState state) {
  return state == OwnFolderState::kLink || state == OwnFolderState::kNotOwned || state == OwnFolderState::kNotFolder;
}

// At most this many file names are listed in a notice; the rest are counted.
constexpr std::size_t kNamesListed = 10;

std::string ListNames(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kNamesListed; ++i) {
    if (i > 0) list += ", ";
    list += names[i];
  }
  if (names.size() > kNamesListed) {
    // TRANSLATORS: ends a list of file names cut short, after a comma; %s is
    // how many names were left out.
    list += ", " + Fill(_("and %s more"), {std::to_string(names.size() - kNamesListed)});
  }
  return list;
}

// The same thing said in the box's words and in the terminal's.
struct Words {
  std::string box;
  std::string line;
};

// The two folders start-up checks, which say the same things in their own
// words.
enum class FolderKind { kKeys, kSettings };

// Why a folder is refused, in the box's words and the terminal's (after
// "vexo: "): %1$s is the folder's path, %2$s the user it belongs to. Whole
// sentences for each folder, so that a language can say each its own way.
struct FolderRefusalWords {
  OwnFolderState state;
  FolderKind kind;
  std::string_view box;
  std::string_view line;
};

constexpr FolderRefusalWords kFolderRefusals[] = {
    {OwnFolderState::kLink, FolderKind::kKeys, N_("The Keys Folder %s Is A Symbolic Link."),
     // TRANSLATORS: a message of the vexo command on the terminal, after "vexo: ".
     N_("the keys folder %s is a symbolic link: refused, no key is read or saved there")},
    {OwnFolderState::kLink, FolderKind::kSettings, N_("The Settings Folder %s Is A Symbolic Link."),
     // TRANSLATORS: a message of the vexo command on the terminal, after "vexo: ".
     N_("the settings folder %s is a symbolic link: refused, no setting is read or saved there and no command "
        "named there is run")},
    // TRANSLATORS: %1$s is the folder's path, %2$s the number of the user it belongs to.
    {OwnFolderState::kNotOwned, FolderKind::kKeys, N_("The Keys Folder %1$s Belongs To Another User (uid %2$s)."),
     // TRANSLATORS: a message of the vexo command on the terminal, after "vexo: ";
     // %1$s is the folder's path, %2$s the number of the user it belongs to.
     N_("the keys folder %1$s belongs to another user (uid %2$s): refused, no key is read or saved there")},
    {OwnFolderState::kNotOwned, FolderKind::kSettings,
     // TRANSLATORS: %1$s is the folder's path, %2$s the number of the user it belongs to.
     N_("The Settings Folder %1$s Belongs To Another User (uid %2$s)."),
     // TRANSLATORS: a message of the vexo command on the terminal, after "vexo: ";
     // %1$s is the folder's path, %2$s the number of the user it belongs to.
     N_("the settings folder %1$s belongs to another user (uid %2$s): refused, no setting is read or saved there "
        "and no command named there is run")},
    {OwnFolderState::kNotFolder, FolderKind::kKeys, N_("The Keys Folder %s Is Not A Folder."),
     // TRANSLATORS: a message of the vexo command on the terminal, after "vexo: ".
     N_("the keys folder %s is not a folder: refused, no key is read or saved there")},
    {OwnFolderState::kNotFolder, FolderKind::kSettings, N_("The Settings Folder %s Is Not A Folder."),
     // TRANSLATORS: a message of the vexo command on the terminal, after "vexo: ".
     N_("the settings folder %s is not a folder: refused, no setting is read or saved there and no command named "
        "there is run")},
};

// A refused folder's notice: what it is, why, and what that means for this
// run. Nothing for a folder that is not refused.
std::optional<StartUpNotice> RefusedFolderNotice(const OwnFolderCheck& check, FolderKind kind) {
  const FolderRefusalWords* why = nullptr;
  for (const FolderRefusalWords& row : kFolderRefusals) {
    if (row.state == check.state && row.kind == kind) why = &row;
  }
  if (why == nullptr) return std::nullopt;
  const bool keys = kind == FolderKind::kKeys;
  const std::string uid = std::to_string(check.owner);
  StartUpNotice notice;
  notice.caption = Tr(keys ? kKeysFolderRefusedCaption : kSettingsFolderRefusedCaption);
  notice.text = Fill(Tr(why->box), {check.folder, uid}) + "\r\n";
  if (keys) {
    notice.text.append(_("No Key Is Read From It Or Saved In It. Put A Folder Of Your Own There (Only You May Use "
                         "It) And Start Again."));
  } else {
    notice.text.append(_("No Setting Is Read From It Or Saved In It, And No Command Named There Is Run. Put A "
                         "Folder Of Your Own There (Only You May Change It) And Start Again."));
  }
  notice.line = Fill(Tr(why->line), {check.folder, uid});
  return notice;
}

// Names with their reasons, for the box and for the terminal.
struct NameList {
  std::vector<std::string> box;
  std::vector<std::string> line;
  void Add(Words named) {
    box.push_back(std::move(named.box));
    line.push_back(std::move(named.line));
  }
};

// A file refused for being another user's.
Words BelongsTo(std::string_view name, unsigned owner) {
  const std::string uid = std::to_string(owner);
  // TRANSLATORS: %1$s is a file's name, %2$s the number of the user it belongs to.
  return {Fill(_("%1$s (Belongs To uid %2$s)"), {name, uid}),
          // TRANSLATORS: %1$s is a file's name, %2$s the number of the user it belongs to.
          Fill(_("%1$s (belongs to uid %2$s)"), {name, uid})};
}

// What was made private: the folder (when it was) and the count and names of
// the files.
void TellTightened(StartUpNotice& notice, const OwnFolderCheck& check, FolderKind kind) {
  const bool keys = kind == FolderKind::kKeys;
  const std::string_view folder = check.folder;
  const std::vector<std::string>& files = check.files_tightened;
  if (keys) {
    notice.text = _("Other Users Could Reach Your Keys. Only You May Use Them Now:");
    // TRANSLATORS: a message of the vexo command on the terminal, after "vexo: ";
    // what was made private follows.
    notice.line = _("made owner-only, as others could reach them:");
  } else {
    notice.text = _("Other Users Could Change Your Settings. Only You May Change Them Now:");
    // TRANSLATORS: a message of the vexo command on the terminal, after "vexo: ";
    // what was made private follows.
    notice.line = _("made writable by you alone, as others could change them:");
  }
  if (check.folder_tightened) {
    notice.text += "\r\n";
    notice.line += " ";
    if (keys) {
      // TRANSLATORS: %s is the folder's path; 0700 is its new mode: keep it as it is.
      notice.text += Fill(_("The Keys Folder %s (Now 0700)"), {folder});
      // TRANSLATORS: %s is the folder's path; 0700 is its new mode: keep it as it is.
      notice.line += Fill(_("the keys folder %s (now 0700)"), {folder});
    } else {
      notice.text += Fill(_("The Settings Folder %s"), {folder});
      notice.line += Fill(_("the settings folder %s"), {folder});
    }
  }
  if (files.empty()) return;
  const unsigned long n = files.size();
  const std::string count = std::to_string(n);
  const std::string names = ListNames(files);
  notice.text += "\r\n";
  notice.line += check.folder_tightened ? "; " : " ";
  if (keys) {
    // TRANSLATORS: %1$s is how many files, %2$s the folder's path, %3$s their
    // names; 0600 is their new mode: keep it as it is.
    notice.text += Fill(NTr("%1$s Key File In %2$s (Now 0600): %3$s", "%1$s Key Files In %2$s (Now 0600): %3$s", n),
                        {count, folder, names});
    // TRANSLATORS: %1$s is how many files, %2$s the folder's path, %3$s their
    // names; 0600 is their new mode: keep it as it is.
    notice.line += Fill(NTr("%1$s key file in %2$s (now 0600): %3$s", "%1$s key files in %2$s (now 0600): %3$s", n),
                        {count, folder, names});
  } else {
    // TRANSLATORS: %1$s is how many files, %2$s the folder's path, %3$s their names.
    notice.text += Fill(NTr("%1$s Settings File In %2$s: %3$s", "%1$s Settings Files In %2$s: %3$s", n),
                        {count, folder, names});
    // TRANSLATORS: %1$s is how many files, %2$s the folder's path, %3$s their names.
    notice.line += Fill(NTr("%1$s settings file in %2$s: %3$s", "%1$s settings files in %2$s: %3$s", n),
                        {count, folder, names});
  }
}

// Adds the files that are refused, each with its reason, after what the
// notice already says.
void TellRefusedFiles(StartUpNotice& notice, const OwnFolderCheck& check, FolderKind kind, const NameList& refused) {
  if (refused.box.empty()) return;
  const std::string_view folder = check.folder;
  const std::string box_names = ListNames(refused.box);
  const std::string line_names = ListNames(refused.line);
  if (!notice.text.empty()) notice.text += "\r\n\r\n";
  if (!notice.line.empty()) notice.line += "; ";
  if (kind == FolderKind::kKeys) {
    // TRANSLATORS: %1$s is the folder's path, %2$s the files' names, each with its reason.
    notice.text += Fill(_("These Key Files In %1$s Cannot Be Made Yours Alone And Are Never Loaded: %2$s"),
                        {folder, box_names});
    // TRANSLATORS: %1$s is the folder's path, %2$s the files' names, each with its reason.
    notice.line += Fill(_("key files in %1$s that cannot be made yours alone and are never loaded: %2$s"),
                        {folder, line_names});
  } else {
    // TRANSLATORS: %1$s is the folder's path, %2$s the files' names, each with its reason.
    notice.text += Fill(_("These Settings Files In %1$s Are Not Yours Alone: Nothing In Them Is Read, And No "
                          "Command Named There Is Run: %2$s"),
                        {folder, box_names});
    // TRANSLATORS: %1$s is the folder's path, %2$s the files' names, each with its reason.
    notice.line += Fill(_("settings files in %1$s that are not yours alone, so nothing in them is read: %2$s"),
                        {folder, line_names});
  }
}

// An empty folder (refused, or too long for its field) forms no path at
// all, never one relative to the working directory.
void FormPath(TextSpan path, std::string_view folder, std::string_view name) {
  path.Clear();
  if (folder.empty()) return;
  std::string joined(folder);
  joined += name;
  BoundedCopy(path, joined, 1000);
}

}  // namespace

ProcessInputs ReadProcessInputs(int argc, char** argv) {
  ProcessInputs in;
  std::string buf(4096, '\0');
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) {
      buf.clear();
      break;
    }
    buf.resize(buf.size() * 2);
  }
  in.working_dir = buf.c_str();
  if (const char* v = std::getenv("VEXOSAFE")) in.vexosafe = v;
  in.master_key = ReadMasterKeySetting();
  if (const char* v = std::getenv("VEXO_CIPHER_ENGINE")) in.cipher_engine = v;
  for (int i = 0; i < argc; ++i) in.args.emplace_back(argv[i]);
  return in;
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) line += ' ';
    if (args[i].find(' ') != std::string::npos) {
      line += '"';
      line += args[i];
      line += '"';
    } else {
      line += args[i];
    }
  }
  return line;
}

std::optional<std::string> GivenBaseFolder(const ProcessInputs& in) {
  if (!in.vexosafe || in.vexosafe->empty()) return std::nullopt;
  return in.vexosafe;
}

bool BaseFolderTooLong(const ProcessInputs& in) {
  const std::optional<std::string> given = GivenBaseFolder(in);
  return given && given->size() > kBaseFolderLimit;
}

void ResolveFolders(ProgramState& s, const ProcessInputs& in, StartUpChecks* checks) {
  StartUpChecks found;
  // The working directory, always ending with '/'. One too long for the field
  // is refused: base_folder then stays empty and every folder is relative to
  // the working directory, which is the same place.
  s.current_dir.Clear();
  std::string cwd = in.working_dir;
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  BoundedCopy(s.current_dir, cwd, 1000);

  // VEXOSAFE is used unchanged: no '/' is added, so it must end with one.
  // An empty one is no base folder, and one too long is refused whole: its
  // folders are left empty, so nothing is read or saved anywhere.
  const std::optional<std::string> given = GivenBaseFolder(in);
  s.env_base.Clear();
  s.base_folder.Clear();
  found.base_too_long = BaseFolderTooLong(in);
  if (found.base_too_long) {
    found.base_given = *given;
  } else {
    if (given) BoundedCopy(s.env_base, *given, 2000);
    BoundedCopy(s.base_folder, s.env_base, 2000);
    if (s.base_folder.empty()) BoundedCopy(s.base_folder, s.current_dir, 2000);
  }
  const std::string base = s.base_folder.str();
  const bool usable = !base.empty();

  // No setting is read before its folder is known to be the user's own.
  s.settings_folder.Clear();
  if (usable) MakeFolder(s.settings_folder, base, "settings/", 1000, 0755);
  if (!s.settings_folder.empty()) {
    found.settings = SecureSettingsFolder(s.settings_folder.view());
    if (Refused(found.settings.state)) s.settings_folder.Clear();
  }
  const std::string settings = s.settings_folder.str();
  FormPath(s.process_cmd_pref_path, settings, "process_cmd_pref.txt");
  LoadProcessCmdPref(s);
  FormPath(s.process_cmd_path, settings, "process_cmd.cmd");
  FormPath(s.email_pref_path, settings, "email_pref.txt");
  LoadEmailPref(s);
  FormPath(s.alternate_email_cmd_base_path, settings, "alternate_email_cmd_base.txt");
  FormPath(s.alternate_email_cmd_switches_path, settings, "alternate_email_cmd_switches.txt");
  FormPath(s.a1_cmd_base_path, settings, "a1_cmd_base.txt");
  FormPath(s.a1_cmd_switches_path, settings, "a1_cmd_switches.txt");
  LoadA1CmdTexts(s);
  FormPath(s.ema1_diagnostic_path, settings, "ema1_diagnostic.txt");
  LoadEma1Diagnostic(s);
  LoadBrowseDirectories(s);

  // Key files are secrets: their folder is for its owner only, and a keys
  // folder that is not a folder of the user's own is not used at all.
  s.keys_folder.Clear();
  if (usable) MakeFolder(s.keys_folder, base, "keys/", 1000, 0700);
  if (!s.keys_folder.empty()) {
    found.keys = SecureKeysFolder(s.keys_folder.view());
    if (Refused(found.keys.state)) s.keys_folder.Clear();
  }

  s.help_folder.Clear();
  BoundedCopy(s.help_folder, base, 1000);
  s.help_fallbacks = HelpSourceFolders();

  BuildMasterKeyText(s);

  s.log_folder.Clear();
  if (usable) MakeFolder(s.log_folder, base, "log/", 2000, 0755);

  FormPath(s.notepad_path, settings, "notepad.txt");
  LoadNotepad(s);
  FormPath(s.simple_window_path, settings, "simple_window.txt");
  LoadSimpleWindow(s);
  if (checks != nullptr) *checks = std::move(found);
}

void ResolveFolders(ProgramState& s, const ProcessInputs& in, KeysFolderCheck* keys_check) {
  StartUpChecks checks;
  ResolveFolders(s, in, &checks);
  if (keys_check != nullptr) *keys_check = std::move(checks.keys);
}

void ReadCommandLine(ProgramState& s, const std::vector<std::string>& args) {
  for (auto& p : s.cmdline_params) p.Clear();
  s.cmdline_initial.Clear();
  s.cmdline.Clear();
  s.file_to_decrypt.Clear();

  // A command line longer than a field is refused whole for that field.
  const std::string line = JoinCommandLine(args);
  BoundedCopy(s.cmdline_initial, line, 3000);
  if (BoundedCopy(s.cmdline, line, 2000)) {
    ReplaceUnquotedSpaces(s.cmdline, ',');
    FixedText<2000> work;
    RemoveChar(work, s.cmdline.view(), '"');
    BoundedCopy(s.cmdline, work.view(), 2000);
    const int fields = CountChar(work.view(), ',') + 1;
    for (int k = 1; k <= 8 && k <= fields; ++k) GetField(s.cmdline_params[k - 1], work.view(), k, ',', 1000);
  }

  // Only the first argument is examined. The path is the whole rest of that
  // argument after "-ftd=": commas and equals signs are ordinary characters
  // of a file name and must not cut it.
  if (args.size() >= 2) {
    const std::string_view arg = args[1];
    const std::size_t eq = arg.find('=');
    if (eq != std::string_view::npos && EqualsIgnoreCase(arg.substr(0, eq), "-ftd"))
      BoundedCopy(s.file_to_decrypt, arg.substr(eq + 1), 1000);
  }
}

std::vector<std::string> CommandLineFiles(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  if (args.size() >= 2) {
    const std::string_view first = args[1];
    const std::size_t eq = first.find('=');
    if (eq != std::string_view::npos && EqualsIgnoreCase(first.substr(0, eq), "-ftd")) return files;
  }
  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg.empty() || (!options_ended && arg.front() == '-')) continue;
    files.push_back(arg);
  }
  return files;
}

std::optional<bool> TakeWindowChoice(std::vector<std::string>& args) {
  std::optional<bool> simple;
  std::vector<std::string> kept;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string& arg = args[i];
    if (i > 0 && !options_ended && arg == "--") options_ended = true;
    if (i > 0 && !options_ended && (arg == "--simple" || arg == "--classic")) {
      simple = arg == "--simple";
      continue;
    }
    kept.push_back(std::move(arg));
  }
  args = std::move(kept);
  return simple;
}

std::string SelectCipherEngine(const ProcessInputs& in) {
  std::string refusal;
  SetActiveCipherEngine(ChooseCipherEngine(in.cipher_engine ? in.cipher_engine->c_str() : nullptr, refusal));
  return refusal;
}

MasterKeySource StartUpCore(ProgramState& s, const ProcessInputs& in, StartUpChecks* checks) {
  s.key_text.Clear();
  s.SetStatus("");
  s.nickname.Clear();
  const MasterKeySource master_key = LoadMasterKeyConstant(s, in.master_key);
  ResolveFolders(s, in, checks);
  ReadCommandLine(s, in.args);
  return master_key;
}

MasterKeySource StartUpCore(ProgramState& s, const ProcessInputs& in, KeysFolderCheck* keys_check) {
  StartUpChecks checks;
  const MasterKeySource master_key = StartUpCore(s, in, &checks);
  if (keys_check != nullptr) *keys_check = std::move(checks.keys);
  return master_key;
}

namespace {

// A notice on one of the program's own folders: refused, or what was made
// private in it and which of its files are refused (each with its reason).
StartUpNotice TellOwnFolder(const OwnFolderCheck& check, FolderKind kind, const NameList& refused) {
  if (std::optional<StartUpNotice> notice = RefusedFolderNotice(check, kind)) return *notice;
  StartUpNotice notice;
  const bool tightened = check.folder_tightened || !check.files_tightened.empty();
  if (!tightened && refused.box.empty()) return notice;
  if (tightened) TellTightened(notice, check, kind);
  TellRefusedFiles(notice, check, kind, refused);
  const bool keys = kind == FolderKind::kKeys;
  if (tightened)
    notice.caption = Tr(keys ? kKeysFolderTightenedCaption : kSettingsTightenedCaption);
  else
    notice.caption = Tr(keys ? kKeyFilesRefusedCaption : kSettingsFilesRefusedCaption);
  return notice;
}

}  // namespace

KeysFolderNotice TellKeysFolder(const KeysFolderCheck& check) {
  // Each with its reason: these could not be made the user's alone.
  NameList refused;
  for (const KeysFolderCheck::Refused& r : check.files_refused) {
    switch (r.why) {
      case KeyLoadResult::kNotOwned:
        refused.Add(BelongsTo(r.name, r.owner));
        break;
      case KeyLoadResult::kSecondLink:
        // TRANSLATORS: %s is a key file's name.
        refused.Add({Fill(_("%s (Has A Second Link)"), {r.name}), Fill(_("%s (has a second link)"), {r.name})});
        break;
      default:
        // TRANSLATORS: %s is a key file's name.
        refused.Add({Fill(_("%s (Others May Write To It)"), {r.name}),
                     Fill(_("%s (others may write to it)"), {r.name})});
        break;
    }
  }
  return TellOwnFolder(check, FolderKind::kKeys, refused);
}

StartUpNotice TellSettingsFolder(const SettingsFolderCheck& check) {
  NameList refused;
  for (const SettingsFolderCheck::Refused& r : check.files_refused) {
    if (r.owner == geteuid()) {
      // TRANSLATORS: %s is a settings file's name.
      refused.Add({Fill(_("%s (Others May Change It)"), {r.name}), Fill(_("%s (others may change it)"), {r.name})});
    } else {
      refused.Add(BelongsTo(r.name, r.owner));
    }
  }
  return TellOwnFolder(check, FolderKind::kSettings, refused);
}

StartUpNotice TellBaseFolderTooLong(std::string_view given) {
  StartUpNotice notice;
  notice.caption = Tr(kBaseFolderRefusedCaption);
  const std::string limit = std::to_string(kBaseFolderLimit);
  // TRANSLATORS: VEXOSAFE is the name of a setting of the environment: keep it
  // as it is. %s is a number; the folder follows on a line of its own.
  notice.text = Fill(_("The Base Folder Named By VEXOSAFE Is Longer Than %s Characters:"), {limit});
  notice.text.append("\r\n").append(given).append("\r\n");
  // TRANSLATORS: VEXOSAFE is the name of a setting of the environment: keep it as it is.
  notice.text.append(_("No Setting, Key Or Log Is Read Or Saved In This Run. Set VEXOSAFE To A Shorter Folder, Or "
                       "Leave It Unset, And Start Again."));
  // TRANSLATORS: a message of the vexo command on the terminal, after "vexo: ";
  // VEXOSAFE is the name of a setting: keep it as it is. %1$s is a number,
  // %2$s the folder named.
  notice.line = Fill(_("the base folder VEXOSAFE names is longer than %1$s bytes: refused (%2$s)"), {limit, given});
  return notice;
}

std::vector<StartUpNotice> TellStartUp(const StartUpChecks& checks) {
  std::vector<StartUpNotice> notices;
  if (checks.base_too_long) notices.push_back(TellBaseFolderTooLong(checks.base_given));
  for (StartUpNotice notice : {TellSettingsFolder(checks.settings), TellKeysFolder(checks.keys)}) {
    if (!notice.caption.empty()) notices.push_back(std::move(notice));
  }
  return notices;
}

std::vector<StartUpNotice> StartUpNotices(MasterKeySource start_up_result, const StartUpChecks& checks) {
  std::vector<StartUpNotice> notices;
  if (start_up_result == MasterKeySource::kRefused) {
    notices.push_back(
        StartUpNotice{std::string(Tr(kMasterKeyRefusedCaption)), std::string(Tr(kMasterKeyRefusedText)), ""});
  }
  for (StartUpNotice& notice : TellStartUp(checks)) notices.push_back(std::move(notice));
  return notices;
}

MasterKeySource StartUpKeyRing(const ProcessInputs& in, StartUpChecks* checks, KeyRing& ring) {
  // Every text has its fixed buffer: the state is too large for the stack.
  auto state = std::make_unique<ProgramState>();
  const KeysWipedAtExit wipe_keys(*state);
  const MasterKeySource started = StartUpCore(*state, in, checks);
  ring.keys_folder = state->keys_folder.str();
  ring.master_key_text = state->master_key_text.str();
  return started;
}

std::optional<StartUpNotice> EngineNotice(const ProcessInputs& in) {
  std::string refusal = SelectCipherEngine(in);
  if (refusal.empty()) return std::nullopt;
  return StartUpNotice{std::string(Tr(kCipherEngineRefusedCaption)), std::move(refusal), ""};
}

}  // namespace vexo
