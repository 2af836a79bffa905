#include "app/StartUp.h"

#include <memory>

#include "app/BaseFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "cipher/BulkCipher.h"
#include "base/FileHelpers.h"
#include "base/TextHelpers.h"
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
  if (names.size() > kNamesListed) list += ", and " + std::to_string(names.size() - kNamesListed) + " more";
  return list;
}

// Why a folder is refused, for the box and for the terminal.
struct FolderRefusal {
  std::string box;
  std::string line;
};

FolderRefusal WhyRefused(const OwnFolderCheck& check) {
  switch (check.state) {
    case OwnFolderState::kLink:
      return {"Is A Symbolic Link", "is a symbolic link"};
    case OwnFolderState::kNotOwned:
      return {"Belongs To Another User (uid " + std::to_string(check.owner) + ")",
              "belongs to another user (uid " + std::to_string(check.owner) + ")"};
    case OwnFolderState::kNotFolder:
      return {"Is Not A Folder", "is not a folder"};
    case OwnFolderState::kUsable:
    case OwnFolderState::kAbsent:
      break;
  }
  return {};
}

// A refused folder's notice: what it is, why, and what that means for this
// run, in the box's words and the terminal's.
std::optional<StartUpNotice> RefusedFolderNotice(const OwnFolderCheck& check, std::string_view caption,
                                                 const FolderRefusal& what, const FolderRefusal& then) {
  const FolderRefusal why = WhyRefused(check);
  if (why.box.empty()) return std::nullopt;
  const std::string& folder = check.folder;
  StartUpNotice notice;
  notice.caption = std::string(caption);
  notice.text = what.box + folder + " " + why.box + then.box;
  notice.line = what.line + folder + " " + why.line + then.line;
  return notice;
}

// Names with their reasons, for the box and for the terminal.
struct NameList {
  std::vector<std::string> box;
  std::vector<std::string> line;
  void Add(const std::string& name, const FolderRefusal& reason) {
    box.push_back(name + reason.box);
    line.push_back(name + reason.line);
  }
};

// A file refused for being another user's.
FolderRefusal BelongsTo(unsigned owner) {
  const std::string uid = std::to_string(owner);
  return {" (Belongs To uid " + uid + ")", " (belongs to uid " + uid + ")"};
}

// The start of a notice on what was made private: the folder (when it was)
// and the count and names of the files (noun: " Key File" / " key file").
void TellTightened(StartUpNotice& notice, const FolderRefusal& intro, const FolderRefusal& folder_part,
                   const FolderRefusal& noun, const FolderRefusal& where, const std::vector<std::string>& files) {
  notice.text = intro.box + folder_part.box;
  notice.line = intro.line + folder_part.line;
  if (files.empty()) return;
  const std::string count = std::to_string(files.size());
  const char* plural = files.size() == 1 ? "" : "s";
  const std::string names = ListNames(files);
  notice.text += "\r\n" + count + noun.box + plural + where.box + names;
  notice.line += std::string(folder_part.line.empty() ? "" : ";") + " " + count + noun.line + plural + where.line +
                 names;
}

// Adds the files that are refused, each with its reason, after what the
// notice already says.
void TellRefusedFiles(StartUpNotice& notice, const FolderRefusal& intro, const NameList& refused) {
  if (refused.box.empty()) return;
  if (!notice.text.empty()) notice.text += "\r\n\r\n";
  notice.text += intro.box + ListNames(refused.box);
  if (!notice.line.empty()) notice.line += "; ";
  notice.line += intro.line + ListNames(refused.line);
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

// The words of one folder's notices, for the box and for the terminal.
struct FolderNoticeWords {
  std::string_view refused_caption;
  FolderRefusal what;            // the folder, before its name
  FolderRefusal refused_then;    // after the reason it is refused
  std::string_view tightened_caption;
  FolderRefusal tightened_intro;
  FolderRefusal folder_tightened;  // after the folder's name, when it was made private
  FolderRefusal file_noun;         // " Key File" / " key file"
  FolderRefusal files_where;       // after the folder's name, before the files' names
  std::string_view files_refused_caption;
  FolderRefusal files_refused_intro;  // before the folder's name
  FolderRefusal files_refused_then;   // after it, before the files' names
};

// A notice on one of the program's own folders: refused, or what was made
// private in it and which of its files are refused (each with its reason).
StartUpNotice TellOwnFolder(const OwnFolderCheck& check, const FolderNoticeWords& w, const NameList& refused) {
  const std::string& folder = check.folder;
  if (std::optional<StartUpNotice> notice = RefusedFolderNotice(check, w.refused_caption, w.what, w.refused_then))
    return *notice;
  StartUpNotice notice;
  const bool tightened = check.folder_tightened || !check.files_tightened.empty();
  if (!tightened && refused.box.empty()) return notice;
  if (tightened) {
    const FolderRefusal folder_part =
        check.folder_tightened ? FolderRefusal{"\r\n" + w.what.box + folder + w.folder_tightened.box,
                                               " " + w.what.line + folder + w.folder_tightened.line}
                               : FolderRefusal{};
    TellTightened(notice, w.tightened_intro, folder_part, w.file_noun,
                  {" In " + folder + w.files_where.box, " in " + folder + w.files_where.line},
                  check.files_tightened);
  }
  TellRefusedFiles(notice,
                   {w.files_refused_intro.box + folder + w.files_refused_then.box,
                    w.files_refused_intro.line + folder + w.files_refused_then.line},
                   refused);
  notice.caption = tightened ? w.tightened_caption : w.files_refused_caption;
  return notice;
}

}  // namespace

KeysFolderNotice TellKeysFolder(const KeysFolderCheck& check) {
  static const FolderNoticeWords kWords{
      kKeysFolderRefusedCaption,
      {"The Keys Folder ", "the keys folder "},
      {".\r\nNo Key Is Read From It Or Saved In It. Put A Folder Of Your Own There (Only You May Use It) And "
       "Start Again.",
       ": refused, no key is read or saved there"},
      kKeysFolderTightenedCaption,
      {"Other Users Could Reach Your Keys. Only You May Use Them Now:", "made owner-only, as others could reach them:"},
      {" (Now 0700)", " (now 0700)"},
      {" Key File", " key file"},
      {" (Now 0600): ", " (now 0600): "},
      kKeyFilesRefusedCaption,
      {"These Key Files In ", "key files in "},
      {" Cannot Be Made Yours Alone And Are Never Loaded: ", " that cannot be made yours alone and are never loaded: "},
  };
  // Each with its reason: these could not be made the user's alone.
  NameList refused;
  for (const KeysFolderCheck::Refused& r : check.files_refused) {
    switch (r.why) {
      case KeyLoadResult::kNotOwned:
        refused.Add(r.name, BelongsTo(r.owner));
        break;
      case KeyLoadResult::kSecondLink:
        refused.Add(r.name, {" (Has A Second Link)", " (has a second link)"});
        break;
      default:
        refused.Add(r.name, {" (Others May Write To It)", " (others may write to it)"});
        break;
    }
  }
  return TellOwnFolder(check, kWords, refused);
}

StartUpNotice TellSettingsFolder(const SettingsFolderCheck& check) {
  static const FolderNoticeWords kWords{
      kSettingsFolderRefusedCaption,
      {"The Settings Folder ", "the settings folder "},
      {".\r\nNo Setting Is Read From It Or Saved In It, And No Command Named There Is Run. Put A Folder Of Your "
       "Own There (Only You May Change It) And Start Again.",
       ": refused, no setting is read or saved there and no command named there is run"},
      kSettingsTightenedCaption,
      {"Other Users Could Change Your Settings. Only You May Change Them Now:",
       "made writable by you alone, as others could change them:"},
      {"", ""},
      {" Settings File", " settings file"},
      {": ", ": "},
      kSettingsFilesRefusedCaption,
      {"These Settings Files In ", "settings files in "},
      {" Are Not Yours Alone: Nothing In Them Is Read, And No Command Named There Is Run: ",
       " that are not yours alone, so nothing in them is read: "},
  };
  NameList refused;
  for (const SettingsFolderCheck::Refused& r : check.files_refused) {
    if (r.owner == geteuid())
      refused.Add(r.name, {" (Others May Change It)", " (others may change it)"});
    else
      refused.Add(r.name, BelongsTo(r.owner));
  }
  return TellOwnFolder(check, kWords, refused);
}

StartUpNotice TellBaseFolderTooLong(std::string_view given) {
  StartUpNotice notice;
  notice.caption = kBaseFolderRefusedCaption;
  const std::string limit = std::to_string(kBaseFolderLimit);
  notice.text = "The Base Folder Named By VEXOSAFE Is Longer Than " + limit + " Characters:\r\n" +
                std::string(given) +
                "\r\nNo Setting, Key Or Log Is Read Or Saved In This Run. Set VEXOSAFE To A Shorter Folder, Or "
                "Leave It Unset, And Start Again.";
  notice.line = "the base folder VEXOSAFE names is longer than " + limit + " bytes: refused (" +
                std::string(given) + ")";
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
    notices.push_back(StartUpNotice{std::string(kMasterKeyRefusedCaption), std::string(kMasterKeyRefusedText), ""});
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
  return StartUpNotice{std::string(kCipherEngineRefusedCaption), std::move(refusal), ""};
}

}  // namespace vexo
