#include "app/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/FileHelpers.h"
#include "base/TextHelpers.h"

namespace vexo {

namespace {

constexpr std::string_view kVxo = ".vxo";
constexpr std::string_view kIncomplete = ".incomplete-";
constexpr std::size_t kIncompleteRandom = 6;

// An entry of a folder: its name and the type the listing gave (DT_UNKNOWN
// when the file system gives none).
struct Listed {
  std::string name;
  unsigned char type;
  bool operator<(const Listed& o) const { return name < o.name; }
};

// The entries of the folder open as `dir`, sorted by name; false when it
// cannot be read.
bool ListFolder(int dir, std::vector<Listed>& entries) {
  const int copy = fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* listing = fdopendir(copy);
  if (listing == nullptr) {
    close(copy);
    return false;
  }
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back(Listed{std::string(name), entry->d_type});
  }
  closedir(listing);
  std::sort(entries.begin(), entries.end());
  return true;
}

class Walk {
 public:
  Walk(JobCode job, const WalkCalls& calls, WalkCounts& counts) : job_(job), calls_(calls), counts_(counts) {}

  // False once the caller stopped the walk.
  bool Folder(int dir, const std::string& prefix) {
    std::vector<Listed> entries;
    if (!ListFolder(dir, entries)) {
      Unreadable(prefix);
      return true;
    }
    for (const Listed& entry : entries) {
      if (!Entry(dir, prefix, entry)) return false;
    }
    return true;
  }

 private:
  bool Entry(int dir, const std::string& prefix, const Listed& entry) {
    const std::string& name = entry.name;
    struct stat st {};
    if (entry.type == DT_REG && !calls_.lengths) {
      // The listing says what it is, and no length is wanted: the request
      // looks at the file itself.
      st.st_mode = S_IFREG;
      st.st_size = -1;
    } else if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ++counts_.skipped;  // gone since the listing
      return true;
    }
    const std::string path = prefix + name;
    if (S_ISDIR(st.st_mode)) {
      UniqueFd sub(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub.valid()) {
        Unreadable(path + "/");
        return true;
      }
      return Folder(sub.get(), path + "/");
    }
    if (!S_ISREG(st.st_mode) || !WalkTakes(job_, name)) {
      ++counts_.skipped;
      return true;
    }
    ++counts_.files;
    counts_.bytes += std::max<std::int64_t>(0, st.st_size);
    return !calls_.file || calls_.file(path, st.st_size);
  }

  void Unreadable(const std::string& path) {
    if (calls_.unreadable) calls_.unreadable(path);
  }

  const JobCode job_;
  const WalkCalls& calls_;
  WalkCounts& counts_;
};

}  // namespace

bool WalkTakes(JobCode job, std::string_view name) {
  const std::size_t mark = name.rfind(kIncomplete);
  if (mark != std::string_view::npos && name.size() - mark - kIncomplete.size() == kIncompleteRandom) return false;
  return EndsWithIgnoreCase(name, kVxo) == (job == kDecryptJob);
}

bool WalkFolder(const std::string& folder, JobCode job, const WalkCalls& calls, WalkCounts& counts) {
  UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return false;
  std::string prefix = folder;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  Walk walk(job, calls, counts);
  return walk.Folder(dir.get(), prefix);
}

}  // namespace vexo
