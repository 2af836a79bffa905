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

FolderRefusal WhyRefused(bool link, bool not_owned, bool not_folder, unsigned owner) {
  if (link) return {"Is A Symbolic Link", "is a symbolic link"};
  if (not_owned)
    return {"Belongs To Another User (uid " + std::to_string(owner) + ")",
            "belongs to another user (uid " + std::to_string(owner) + ")"};
  if (not_folder) return {"Is Not A Folder", "is not a folder"};
  return {};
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

KeysFolderNotice TellKeysFolder(const KeysFolderCheck& check) {
  KeysFolderNotice notice;
  const std::string& folder = check.folder;
  const FolderRefusal why =
      WhyRefused(check.state == KeysFolderState::kLink, check.state == KeysFolderState::kNotOwned,
                 check.state == KeysFolderState::kNotFolder, check.owner);
  if (!why.box.empty()) {
    notice.caption = kKeysFolderRefusedCaption;
    notice.text = "The Keys Folder " + folder + " " + why.box +
                  ".\r\nNo Key Is Read From It Or Saved In It. Put A Folder Of Your Own There "
                  "(Only You May Use It) And Start Again.";
    notice.line = "the keys folder " + folder + " " + why.line + ": refused, no key is read or saved there";
    return notice;
  }

  const std::size_t files = check.files_tightened.size();
  const std::size_t refused = check.files_refused.size();
  if (!check.folder_tightened && files == 0 && refused == 0) return notice;
  const std::string names = ListNames(check.files_tightened);
  const std::string count = std::to_string(files) + (files == 1 ? " key file" : " key files");

  std::string text;
  std::string line;
  if (check.folder_tightened || files > 0) {
    text = "Other Users Could Reach Your Keys. Only You May Use Them Now:";
    line = "made owner-only, as others could reach them:";
    if (check.folder_tightened) {
      text += "\r\nThe Keys Folder " + folder + " (Now 0700)";
      line += " the keys folder " + folder + " (now 0700)";
    }
    if (files > 0) {
      text += "\r\n" + std::to_string(files) + (files == 1 ? " Key File" : " Key Files") + " In " + folder +
              " (Now 0600): " + names;
      line += std::string(check.folder_tightened ? ";" : "") + " " + count + " in " + folder + " (now 0600): " + names;
    }
  }
  if (refused > 0) {
    // Each with its reason: these could not be made the user's alone.
    std::vector<std::string> box_names;
    std::vector<std::string> line_names;
    for (const KeysFolderCheck::Refused& r : check.files_refused) {
      switch (r.why) {
        case KeyLoadResult::kNotOwned:
          box_names.push_back(r.name + " (Belongs To uid " + std::to_string(r.owner) + ")");
          line_names.push_back(r.name + " (belongs to uid " + std::to_string(r.owner) + ")");
          break;
        case KeyLoadResult::kSecondLink:
          box_names.push_back(r.name + " (Has A Second Link)");
          line_names.push_back(r.name + " (has a second link)");
          break;
        default:
          box_names.push_back(r.name + " (Others May Write To It)");
          line_names.push_back(r.name + " (others may write to it)");
          break;
      }
    }
    if (!text.empty()) text += "\r\n\r\n";
    text += "These Key Files In " + folder + " Cannot Be Made Yours Alone And Are Never Loaded: " +
            ListNames(box_names);
    if (!line.empty()) line += "; ";
    line += "key files in " + folder + " that cannot be made yours alone and are never loaded: " +
            ListNames(line_names);
  }
  notice.caption = (check.folder_tightened || files > 0) ? kKeysFolderTightenedCaption : kKeyFilesRefusedCaption;
  notice.text = text;
  notice.line = line;
  return notice;
}

StartUpNotice TellSettingsFolder(const SettingsFolderCheck& check) {
  StartUpNotice notice;
  const std::string& folder = check.folder;
  const FolderRefusal why =
      WhyRefused(check.state == SettingsFolderState::kLink, check.state == SettingsFolderState::kNotOwned,
                 check.state == SettingsFolderState::kNotFolder, check.owner);
  if (!why.box.empty()) {
    notice.caption = kSettingsFolderRefusedCaption;
    notice.text = "The Settings Folder " + folder + " " + why.box +
                  ".\r\nNo Setting Is Read From It Or Saved In It, And No Command Named There Is Run. Put A "
                  "Folder Of Your Own There (Only You May Change It) And Start Again.";
    notice.line = "the settings folder " + folder + " " + why.line +
                  ": refused, no setting is read or saved there and no command named there is run";
    return notice;
  }

  const bool tightened = check.folder_tightened || !check.files_tightened.empty();
  if (!tightened && check.files_refused.empty()) return notice;
  std::string text;
  std::string line;
  if (tightened) {
    text = "Other Users Could Change Your Settings. Only You May Change Them Now:";
    line = "made writable by you alone, as others could change them:";
    if (check.folder_tightened) {
      text += "\r\nThe Settings Folder " + folder;
      line += " the settings folder " + folder;
    }
    if (!check.files_tightened.empty()) {
      const std::size_t files = check.files_tightened.size();
      text += "\r\n" + std::to_string(files) + (files == 1 ? " Settings File" : " Settings Files") + " In " +
              folder + ": " + ListNames(check.files_tightened);
      line += std::string(check.folder_tightened ? ";" : "") + " " + std::to_string(files) +
              (files == 1 ? " settings file" : " settings files") + " in " + folder + ": " +
              ListNames(check.files_tightened);
    }
  }
  if (!check.files_refused.empty()) {
    std::vector<std::string> box_names;
    std::vector<std::string> line_names;
    for (const SettingsFolderCheck::Refused& r : check.files_refused) {
      if (r.owner == geteuid()) {
        box_names.push_back(r.name + " (Others May Change It)");
        line_names.push_back(r.name + " (others may change it)");
      } else {
        box_names.push_back(r.name + " (Belongs To uid " + std::to_string(r.owner) + ")");
        line_names.push_back(r.name + " (belongs to uid " + std::to_string(r.owner) + ")");
      }
    }
    if (!text.empty()) text += "\r\n\r\n";
    text += "These Settings Files In " + folder +
            " Are Not Yours Alone: Nothing In Them Is Read, And No Command Named There Is Run: " +
            ListNames(box_names);
    if (!line.empty()) line += "; ";
    line += "settings files in " + folder + " that are not yours alone, so nothing in them is read: " +
            ListNames(line_names);
  }
  notice.caption = tightened ? kSettingsTightenedCaption : kSettingsFilesRefusedCaption;
  notice.text = text;
  notice.line = line;
  return notice;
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
