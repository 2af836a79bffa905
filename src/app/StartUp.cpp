#include "app/StartUp.h"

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

bool Refused(KeysFolderState state) {
  return state == KeysFolderState::kLink || state == KeysFolderState::kNotOwned ||
         state == KeysFolderState::kNotFolder;
}

void FormPath(TextSpan path, std::string_view folder, std::string_view name) {
  path.Clear();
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

void ResolveFolders(ProgramState& s, const ProcessInputs& in, KeysFolderCheck* keys_check) {
  // The working directory, always ending with '/'. One too long for the field
  // is refused: base_folder then stays empty and every folder is relative to
  // the working directory, which is the same place.
  s.current_dir.Clear();
  std::string cwd = in.working_dir;
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  BoundedCopy(s.current_dir, cwd, 1000);

  // VEXOSAFE is used unchanged: no '/' is added, so it must end with one.
  s.env_base.Clear();
  if (in.vexosafe && in.vexosafe->size() < 2000) BoundedCopy(s.env_base, *in.vexosafe, 2000);

  s.base_folder.Clear();
  BoundedCopy(s.base_folder, s.env_base, 2000);
  if (s.base_folder.empty()) BoundedCopy(s.base_folder, s.current_dir, 2000);
  const std::string base = s.base_folder.str();

  MakeFolder(s.settings_folder, base, "settings/", 1000, 0755);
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
  MakeFolder(s.keys_folder, base, "keys/", 1000, 0700);
  KeysFolderCheck check = SecureKeysFolder(s.keys_folder.view());
  if (Refused(check.state)) s.keys_folder.Clear();
  if (keys_check != nullptr) *keys_check = std::move(check);

  s.help_folder.Clear();
  BoundedCopy(s.help_folder, base, 1000);
  s.help_fallbacks = HelpSourceFolders();

  BuildMasterKeyText(s);

  MakeFolder(s.log_folder, base, "log/", 2000, 0755);

  FormPath(s.notepad_path, settings, "notepad.txt");
  LoadNotepad(s);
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

int StartUpCore(ProgramState& s, const ProcessInputs& in, KeysFolderCheck* keys_check) {
  s.key_text.Clear();
  s.SetStatus("");
  s.nickname.Clear();
  const int master_key = LoadMasterKeyConstant(s, in.master_key);
  ResolveFolders(s, in, keys_check);
  ReadCommandLine(s, in.args);
  return master_key;
}

KeysFolderNotice TellKeysFolder(const KeysFolderCheck& check) {
  KeysFolderNotice notice;
  const std::string& folder = check.folder;
  std::string why;       // for the box
  std::string why_line;  // for the terminal
  switch (check.state) {
    case KeysFolderState::kLink:
      why = "Is A Symbolic Link";
      why_line = "is a symbolic link";
      break;
    case KeysFolderState::kNotOwned:
      why = "Belongs To Another User (uid " + std::to_string(check.owner) + ")";
      why_line = "belongs to another user (uid " + std::to_string(check.owner) + ")";
      break;
    case KeysFolderState::kNotFolder:
      why = "Is Not A Folder";
      why_line = "is not a folder";
      break;
    case KeysFolderState::kUsable:
    case KeysFolderState::kAbsent:
      break;
  }
  if (!why.empty()) {
    notice.caption = kKeysFolderRefusedCaption;
    notice.text = "The Keys Folder " + folder + " " + why +
                  ".\r\nNo Key Is Read From It Or Saved In It. Put A Folder Of Your Own There "
                  "(Only You May Use It) And Start Again.";
    notice.line = "the keys folder " + folder + " " + why_line + ": refused, no key is read or saved there";
    return notice;
  }

  const std::size_t files = check.files_tightened.size();
  if (!check.folder_tightened && files == 0) return notice;
  // At most this many file names are listed; the rest are counted.
  constexpr std::size_t kNamesListed = 10;
  std::string names;
  for (std::size_t i = 0; i < files && i < kNamesListed; ++i) {
    if (i > 0) names += ", ";
    names += check.files_tightened[i];
  }
  if (files > kNamesListed) names += ", and " + std::to_string(files - kNamesListed) + " more";
  const std::string count = std::to_string(files) + (files == 1 ? " key file" : " key files");

  std::string text = "Other Users Could Reach Your Keys. Only You May Use Them Now:";
  std::string line = "made owner-only, as others could reach them:";
  if (check.folder_tightened) {
    text += "\r\nThe Keys Folder " + folder + " (Now 0700)";
    line += " the keys folder " + folder + " (now 0700)";
  }
  if (files > 0) {
    text += "\r\n" + std::to_string(files) + (files == 1 ? " Key File" : " Key Files") + " In " + folder +
            " (Now 0600): " + names;
    line += std::string(check.folder_tightened ? ";" : "") + " " + count + " in " + folder + " (now 0600): " + names;
  }
  notice.caption = kKeysFolderTightenedCaption;
  notice.text = text;
  notice.line = line;
  return notice;
}

std::vector<StartUpNotice> StartUpNotices(int start_up_result, const KeysFolderCheck& keys_check) {
  std::vector<StartUpNotice> notices;
  if (start_up_result < 0) {
    notices.push_back(StartUpNotice{std::string(kMasterKeyRefusedCaption), std::string(kMasterKeyRefusedText), ""});
  }
  StartUpNotice keys = TellKeysFolder(keys_check);
  if (!keys.caption.empty()) notices.push_back(std::move(keys));
  return notices;
}

std::optional<StartUpNotice> EngineNotice(const ProcessInputs& in) {
  std::string refusal = SelectCipherEngine(in);
  if (refusal.empty()) return std::nullopt;
  return StartUpNotice{std::string(kCipherEngineRefusedCaption), std::move(refusal), ""};
}

}  // namespace vexo
