#include "app/BaseFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/FileHelpers.h"
#include "base/TextHelpers.h"

namespace vexo {

namespace {

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The folder of the running program, or empty.
std::string ExecutableFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return WithSlash(exe.parent_path().string());
}

// Copies from into to, which must not exist yet. A half-written copy is
// removed, so the next start tries again.
bool CopyNewFile(const std::string& from, const std::string& to) {
  UniqueFd in = OpenPath(from, O_RDONLY | O_NONBLOCK);
  if (!in.valid()) return false;
  std::string bytes;
  char chunk[8192];
  for (;;) {
    const long n = ReadFull(in.get(), chunk, sizeof chunk);
    if (n < 0) return false;
    bytes.append(chunk, static_cast<std::size_t>(n));
    if (n < static_cast<long>(sizeof chunk)) break;
  }
  UniqueFd out = OpenPath(to, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (!out.valid()) return false;
  const bool ok = WriteAll(out.get(), bytes.data(), bytes.size()) == bytes.size() && out.Reset() == 0;
  if (!ok) unlink(to.c_str());
  return ok;
}

}  // namespace

std::string UserDataFolder() {
  // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    return WithSlash(xdg) + "vexosafe/";
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    return WithSlash(home) + ".local/share/vexosafe/";
  }
  return {};
}

std::vector<std::string> HelpSourceFolders() {
  std::vector<std::string> folders;
  if (const std::string exe = ExecutableFolder(); !exe.empty()) {
    folders.push_back(exe + "../share/vexosafe/help/");
    folders.push_back(exe);  // a copy unpacked beside the program
  }
#ifdef VEXO_SOURCE_RESOURCES
  folders.push_back(WithSlash(VEXO_SOURCE_RESOURCES));
#endif
  return folders;
}

int CopyMissingHelp(std::string_view folder, const std::vector<std::string>& sources) {
  int copied = 0;
  for (std::string_view name : kShippedHelpFiles) {
    const std::string target = JoinPath(folder, name);
    if (FileExists(target, "") == 1) continue;
    for (const std::string& source : sources) {
      const std::string from = JoinPath(source, name);
      if (FileExists(from, "") != 1) continue;
      if (CopyNewFile(from, target)) ++copied;
      break;
    }
  }
  return copied;
}

int PrepareBaseFolder(const std::vector<std::string>& help_sources) {
  // An empty VEXOSAFE names no folder: it counts as unset.
  if (const char* set = std::getenv("VEXOSAFE"); set != nullptr && set[0] != '\0') {
    // A value naming a folder is what users mean: its '/' is added, so the
    // folders go inside it rather than beside it.
    const std::string given(set);
    if (!given.empty() && given.back() != '/' && setenv("VEXOSAFE", (given + "/").c_str(), 1) != 0) return -1;
    return 0;
  }
  const std::string folder = UserDataFolder();
  if (folder.empty()) return -1;

  // The parents are ordinary folders; the program's own folder holds the
  // keys and settings, so it is for its owner only.
  std::error_code ec;
  const std::filesystem::path own(folder.substr(0, folder.size() - 1));
  std::filesystem::create_directories(own.parent_path(), ec);
  if (CreateFolder(folder, 0700) != 0) return -1;

  CopyMissingHelp(folder, help_sources);
  // Start-up uses VEXOSAFE as given, so it carries the trailing '/'.
  if (setenv("VEXOSAFE", folder.c_str(), 1) != 0) return -1;
  return 1;
}

int PrepareBaseFolder() { return PrepareBaseFolder(HelpSourceFolders()); }

}  // namespace vexo
