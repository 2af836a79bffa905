#include "app/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/TextHelpers.h"
#include "base/Translate.h"

namespace vexo {

namespace {

constexpr std::string_view kVxo = ".vxo";
constexpr std::string_view kIncomplete = ".incomplete-";
constexpr std::size_t kIncompleteRandom = 6;
// Folders the walk itself keeps open at most; deeper, the open ones are the
// deepest, and a folder closed on the way down is opened again on the way
// up through its child's "..", which must be the folder left.
constexpr std::size_t kOpenLevels = 32;

// An entry of a folder: its name and the type the listing gave
// (DT_UNKNOWN when the file system gives none).
struct Listed {
  std::string name;
  unsigned char type;
  bool operator<(const Listed& o) const { return name < o.name; }
};

// The entries of the folder open as `dir`, sorted by name; false when it
// cannot be read.
bool ListFolder(int dir, std::vector<Listed>& entries) {
  const bool listed = ForEachEntry(dir, [&entries](const char* name, unsigned char type) {
    const std::string_view n = name;
    if (n != "." && n != "..") entries.push_back(Listed{std::string(n), type});
  });
  std::sort(entries.begin(), entries.end());
  return listed;
}

// One folder on the way down: open (or closed, when deep), its identity,
// its entries and the next one to look at.
struct Level {
  std::shared_ptr<UniqueFd> fd;
  dev_t device = 0;
  ino_t inode = 0;
  std::string prefix;  // its path, ending with '/'
  std::vector<Listed> entries;
  std::size_t next = 0;
};

}  // namespace

class FolderWalker::State {
 public:
  State(JobCode job, const WalkCalls& calls, WalkCounts& counts) : job_(job), calls_(calls), counts_(counts) {}

  void Start(UniqueFd top, const std::string& prefix) { Push(std::make_shared<UniqueFd>(std::move(top)), prefix); }

  bool Next(WalkedFile& out) {
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.next == level.entries.size()) {
        Up();
        continue;
      }
      const Listed entry = level.entries[level.next++];
      if (Entry(entry, out)) return true;
    }
    return false;
  }

 private:
  bool Push(std::shared_ptr<UniqueFd> fd, const std::string& prefix) {
    Level level;
    struct stat st {};
    if (fstat(fd->get(), &st) != 0 || !ListFolder(fd->get(), level.entries)) {
      Unreadable(prefix);
      return false;
    }
    level.fd = std::move(fd);
    level.device = st.st_dev;
    level.inode = st.st_ino;
    level.prefix = prefix;
    levels_.push_back(std::move(level));
    // Deep trees keep no more than kOpenLevels folders open for the walk.
    if (levels_.size() > kOpenLevels) levels_[levels_.size() - 1 - kOpenLevels].fd.reset();
    return true;
  }

  // Leaves the deepest folder; its parent is opened again when it was
  // closed, and must be the very folder left on the way down.
  void Up() {
    std::shared_ptr<UniqueFd> child = std::move(levels_.back().fd);
    levels_.pop_back();
    if (levels_.empty() || levels_.back().fd) return;
    Level& parent = levels_.back();
    UniqueFd again(child ? openat(child->get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
    struct stat st {};
    if (again.valid() && fstat(again.get(), &st) == 0 && st.st_dev == parent.device && st.st_ino == parent.inode) {
      parent.fd = std::make_shared<UniqueFd>(std::move(again));
      return;
    }
    // Moved while walked: what is left of it is not looked for elsewhere.
    Skip(parent.prefix, WalkSkip::kChanged);
    parent.next = parent.entries.size();
  }

  // True when the entry is a file to take, put into `file`.
  bool Entry(const Listed& entry, WalkedFile& file) {
    Level& level = levels_.back();
    const std::string path = level.prefix + entry.name;
    const int dir = level.fd->get();
    struct stat st {};
    const bool need_look = entry.type == DT_UNKNOWN || (entry.type == DT_REG && calls_.lengths && !calls_.open_files);
    if (need_look) {
      if (fstatat(dir, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Skip(path, WalkSkip::kGone);
    } else {
      st.st_mode = DTTOIF(entry.type);
      st.st_size = -1;
    }
    if (S_ISDIR(st.st_mode)) return Folder(dir, entry, path);
    if (S_ISLNK(st.st_mode)) return Skip(path, WalkSkip::kLink);
    if (!S_ISREG(st.st_mode)) return Skip(path, WalkSkip::kSpecial);
    if (LooksUnfinished(entry.name)) return Skip(path, WalkSkip::kUnfinished);
    if (!WalkTakes(job_, entry.name)) return Skip(path, WalkSkip::kOtherJob);

    file = WalkedFile{};
    file.path = path;
    file.length = st.st_size;
    if (calls_.open_files) {
      if (calls_.before_open) calls_.before_open(path);
      UniqueFd fd(openat(dir, entry.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
      if (!fd.valid()) return Skip(path, errno == ENOENT ? WalkSkip::kGone : WalkSkip::kChanged);
      // Opened without following a link; a pipe or device put in its place
      // is not what was listed.
      if (fstat(fd.get(), &file.status) != 0 || !S_ISREG(file.status.st_mode)) return Skip(path, WalkSkip::kChanged);
      file.length = file.status.st_size;
      file.fd = std::make_shared<UniqueFd>(std::move(fd));
      file.folder = level.fd;
      file.name = entry.name;
    }
    ++counts_.files;
    counts_.bytes += std::max<std::int64_t>(0, file.length);
    return true;
  }

  bool Folder(int dir, const Listed& entry, const std::string& path) {
    // Below it, every path the walk hands on would be too long to take.
    if (path.size() >= kPathCapacity) return Skip(path + "/", WalkSkip::kTooLong);
    if (calls_.before_open) calls_.before_open(path);
    UniqueFd sub(openat(dir, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub.valid()) {
      // A folder that became a link is never followed.
      if (errno == ELOOP || errno == ENOTDIR) return Skip(path + "/", WalkSkip::kChanged);
      Unreadable(path + "/");
      return false;
    }
    Push(std::make_shared<UniqueFd>(std::move(sub)), path + "/");
    return false;
  }

  // Always false: no file to take.
  bool Skip(const std::string& path, WalkSkip why) {
    ++counts_.skipped;
    if (calls_.skipped) calls_.skipped(path, why);
    return false;
  }

  void Unreadable(const std::string& path) {
    if (calls_.unreadable) calls_.unreadable(path);
  }

  const JobCode job_;
  const WalkCalls& calls_;
  WalkCounts& counts_;
  std::vector<Level> levels_;
};

std::string_view WalkSkipReason(WalkSkip why) {
  // Each reason follows a file's path and ": " in a list of the files a
  // folder's walk left out.
  switch (why) {
    case WalkSkip::kLink:
      // TRANSLATORS: why a folder's walk left a file out, after "PATH: ".
      return _("a link, never followed");
    case WalkSkip::kSpecial:
      // TRANSLATORS: why a folder's walk left a file out, after "PATH: ".
      return _("not a regular file");
    case WalkSkip::kOtherJob:
      // TRANSLATORS: why a folder's walk left a file out, after "PATH: ".
      return _("not a file of this kind");
    case WalkSkip::kUnfinished:
      // TRANSLATORS: why a folder's walk left a file out, after "PATH: ".
      return _("named like an unfinished output of an interrupted run; rename it to include it");
    case WalkSkip::kChanged:
      // TRANSLATORS: why a folder's walk left a file out, after "PATH: ".
      return _("changed into a link or replaced while the folder was walked");
    case WalkSkip::kGone:
      // TRANSLATORS: why a folder's walk left a file out, after "PATH: ".
      return _("gone while the folder was walked");
    case WalkSkip::kTooLong:
      // TRANSLATORS: why a folder's walk left a file out, after "PATH: ".
      return _("path longer than 1000 bytes");
  }
  // TRANSLATORS: why a folder's walk left a file out, after "PATH: ".
  return _("skipped");
}

bool LooksUnfinished(std::string_view name) {
  const std::size_t mark = name.rfind(kIncomplete);
  return mark != std::string_view::npos && name.size() - mark - kIncomplete.size() == kIncompleteRandom;
}

bool WalkTakes(JobCode job, std::string_view name) {
  if (LooksUnfinished(name)) return false;
  if (job == kNoJob) return true;
  return EndsWithIgnoreCase(name, kVxo) == (job == kDecryptJob);
}

FolderWalker::FolderWalker(const std::string& folder, JobCode job, const WalkCalls& calls, WalkCounts& counts)
    : state_(std::make_unique<State>(job, calls, counts)) {
  UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  opened_ = dir.valid();
  if (!opened_) return;
  std::string prefix = folder;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  state_->Start(std::move(dir), prefix);
}

FolderWalker::~FolderWalker() = default;

bool FolderWalker::Next(WalkedFile& file) { return opened_ && state_->Next(file); }

bool WalkFolder(const std::string& folder, JobCode job, const WalkCalls& calls, WalkCounts& counts) {
  FolderWalker walker(folder, job, calls, counts);
  if (!walker.opened()) return false;
  WalkedFile file;
  while (walker.Next(file)) {
    if (calls.file && !calls.file(file)) return false;
  }
  return true;
}

}  // namespace vexo
