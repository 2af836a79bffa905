/*
 * Finds the command line of the default mailto handler. xdg-mime names the handler's desktop id,
 * that id is searched for in the XDG applications folders with dashes standing for subfolders, and
 * the entry's Exec value is taken from its [Desktop Entry] group with string escapes undone. Every
 * step but the last is a pure function of its inputs; FindDefaultMailClient alone reads the
 * environment and runs the query. Any failure along the way gives an empty string.
 */
#include "platform/MailClient.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "base/FileHelpers.h"
#include "platform/Process.h"

namespace vexo {

namespace {

// xdg-mime is a shell script that may ask the desktop; give it a moment,
// not forever.
constexpr std::chrono::milliseconds kQueryTimeout{5000};
constexpr std::size_t kQueryOutputLimit = 4096;
// A desktop entry is a few kilobytes; anything far larger is not one.
constexpr std::size_t kDesktopEntryLimit = 256 * 1024;

constexpr std::string_view kBlanks = " \t\r\n\v\f";

// Gives an empty view for all-blank input, e.g. " \tx \n" becomes "x".
std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Handles \s \n \t \r and \\; any other backslash pair, and a lone final backslash, pass through
// as written, e.g. "a\sb\%u" becomes "a b\%u".
std::string Unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[i + 1]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        // Not a string escape: it belongs to the command line's own quoting.
        out += '\\';
        out += value[i + 1];
        break;
    }
    ++i;
  }
  return out;
}

// Tries folder/id first, then, at each inner dash, the part before it as a subfolder holding the
// rest: "a-b-c.desktop" tries a/b-c.desktop, a/b/c.desktop, then a-b/c.desktop.
std::string FindIn(const std::string& folder, std::string_view id) {
  const std::string direct = folder + "/" + std::string(id);
  if (IsRegularFile(direct)) return direct;
  for (std::size_t dash = id.find('-'); dash != std::string_view::npos; dash = id.find('-', dash + 1)) {
    if (dash == 0 || dash + 1 == id.size()) continue;
    // A subfolder part of "." or ".." would climb out of the applications folder.
    const std::string_view part = id.substr(0, dash);
    if (part == "." || part == "..") continue;
    const std::string sub = folder + "/" + std::string(part);
    if (!IsFolder(sub)) continue;
    std::string found = FindIn(sub, id.substr(dash + 1));
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace

// Takes the first line, cut at its first ';' and trimmed: "mail.desktop;x.desktop\n" gives
// "mail.desktop". A bare ".desktop", or an id with '/' or NUL, gives "".
std::string MailHandlerId(std::string_view output) {
  std::string_view line = output.substr(0, output.find('\n'));
  line = Trim(line.substr(0, line.find(';')));
  constexpr std::string_view kSuffix = ".desktop";
  if (line.size() <= kSuffix.size() || line.substr(line.size() - kSuffix.size()) != kSuffix) return {};
  if (line.find('/') != std::string_view::npos || line.find('\0') != std::string_view::npos) return {};
  return std::string(line);
}

// The user's folder (XDG_DATA_HOME, else HOME/.local/share) comes first, then each XDG_DATA_DIRS
// entry; "/opt/x/:rel::/" gives "/opt/x/applications" and "/applications".
std::vector<std::string> ApplicationFolders(const char* data_home, const char* home, const char* data_dirs) {
  std::vector<std::string> folders;
  auto add = [&folders](std::string_view base) {
    // Only absolute folders count; a trailing '/' is dropped before joining.
    if (base.empty() || base.front() != '/') return;
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    folders.push_back(std::string(base == "/" ? "" : base) + "/applications");
  };
  if (data_home && *data_home) {
    add(data_home);
  } else if (home && *home) {
    add(std::string(home) + "/.local/share");
  }
  const std::string_view dirs = (data_dirs && *data_dirs) ? data_dirs : "/usr/local/share:/usr/share";
  std::size_t start = 0;
  // Using <= also handles the piece after the last ':'; an empty one there is dropped by add.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    add(dirs.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

// Folders are searched in order, so an earlier folder's entry wins.
std::string FindDesktopEntry(std::string_view id, const std::vector<std::string>& folders) {
  if (id.empty()) return {};
  for (const std::string& folder : folders) {
    std::string found = FindIn(folder, id);
    if (!found.empty()) return found;
  }
  return {};
}

// Keys are trimmed around '=', so "Exec[de]" does not match. An Exec line outside the group is
// ignored, and reaching the next group without one gives "".
std::string DesktopEntryExec(std::string_view text) {
  bool in_entry = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Only the first group named so counts; a later one is a duplicate.
      if (in_entry) return {};
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (Trim(line.substr(0, eq)) == "Exec") return Unescape(Trim(line.substr(eq + 1)));
  }
  return {};
}

// The Exec value is returned as written apart from string escapes, so its field codes remain for
// the caller.
std::string FindDefaultMailClient() {
  const auto answer =
      RunAndCapture("xdg-mime", {"query", "default", "x-scheme-handler/mailto"}, kQueryTimeout, kQueryOutputLimit);
  if (!answer) return {};
  const std::string id = MailHandlerId(*answer);
  if (id.empty()) return {};
  const std::string entry =
      FindDesktopEntry(id, ApplicationFolders(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                                              std::getenv("XDG_DATA_DIRS")));
  if (entry.empty()) return {};
  const auto text = ReadSmallFile(entry, kDesktopEntryLimit);
  return text ? DesktopEntryExec(*text) : std::string();
}

}  // namespace vexo
