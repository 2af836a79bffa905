#include "base/PendingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

namespace vexo {

namespace {

// Room left in a file name (255 bytes on the usual file systems) for the
// ".incomplete-XXXXXX" tail.
constexpr std::size_t kNameRoom = 200;
constexpr std::string_view kIncompleteTail = ".incomplete-XXXXXX";
constexpr std::string_view kIncompleteMark = ".incomplete-";
constexpr std::size_t kRandomLength = 6;
// How much is written before its writing to disk is started.
constexpr std::int64_t kWritebackStep = std::int64_t{8} << 20;

// rename() that never replaces: renameat2's RENAME_NOREPLACE where the file
// system has it, else a hard link (which fails on an existing name) and the
// temporary name removed.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return -1;
  // No hard links here either: the last look is not atomic, but a file
  // that is there now is still never replaced.
  struct stat st {};
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from.c_str(), to.c_str());
}

// Every temporary file name in a folder. Listing the folder anew for each
// file a batch writes into it would cost the square of the files, so in a
// batch one listing serves the files made in that folder during the next
// second; older temporaries are what is looked for, and they are older.
class TemporaryListing {
 public:
  std::vector<std::string> Of(const std::string& folder, bool reuse) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (!reuse || folder != folder_ || now - taken_ > std::chrono::seconds(1)) {
      names_.clear();
      if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
          if (IsPendingTemporaryName(entry->d_name)) names_.emplace_back(entry->d_name);
        }
        closedir(dir);
      }
      folder_ = folder;
      taken_ = now;
    }
    return names_;
  }

 private:
  std::mutex mutex_;
  std::string folder_;
  std::chrono::steady_clock::time_point taken_{};
  std::vector<std::string> names_;  // under mutex_
};

TemporaryListing& Listing() {
  static TemporaryListing listing;
  return listing;
}

// The temporary files in folder whose names are `stem` + ".incomplete-" +
// six characters, but for `own`.
std::vector<std::string> TemporariesOf(const std::string& folder, const std::string& stem, const std::string& own,
                                       bool reuse) {
  std::vector<std::string> found;
  for (const std::string& name : Listing().Of(folder, reuse)) {
    if (name.size() != stem.size() + kIncompleteMark.size() + kRandomLength || name.compare(0, stem.size(), stem) != 0 ||
        name == own)
      continue;
    found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

bool IsPendingTemporaryName(std::string_view name) {
  if (name.size() <= kIncompleteMark.size() + kRandomLength) return false;
  const std::string_view tail = name.substr(name.size() - kRandomLength);
  const std::string_view mark =
      name.substr(name.size() - kRandomLength - kIncompleteMark.size(), kIncompleteMark.size());
  return mark == kIncompleteMark && std::all_of(tail.begin(), tail.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

void SyncFolder(const std::string& folder) {
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  close(dir);
}

PendingFile::PendingFile(PendingFile&& other) noexcept { *this = std::move(other); }

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this == &other) return *this;
  Discard();
  fd_ = std::exchange(other.fd_, -1);
  temp_path_ = std::move(other.temp_path_);
  other.temp_path_.clear();
  final_path_ = std::move(other.final_path_);
  written_ = other.written_;
  writeback_started_ = other.writeback_started_;
  final_mode_ = other.final_mode_;
  has_final_mode_ = other.has_final_mode_;
  leftovers_ = std::move(other.leftovers_);
  return *this;
}

PendingFile::~PendingFile() { Discard(); }

PendingResult PendingFile::Create(std::string_view final_path, bool in_batch) {
  Discard();
  if (final_path.empty() || final_path.find('\0') != std::string_view::npos || final_path.back() == '/') {
    errno = EINVAL;
    return PendingResult::kCreateFailed;
  }
  final_path_ = std::string(final_path);
  const std::string folder = FolderOfPath(final_path_);
  std::string name = final_path_.substr(folder.size());
  if (name.size() > kNameRoom) name.resize(kNameRoom);
  std::string pattern = folder + name + std::string(kIncompleteTail);
  // mkostemp creates with O_EXCL and mode 0600: never through a link, never
  // an existing file.
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return PendingResult::kCreateFailed;
  fd_ = fd;
  temp_path_ = pattern;
  leftovers_ = TemporariesOf(folder, name, pattern.substr(folder.size()), in_batch);
  written_ = 0;
  writeback_started_ = 0;
  return PendingResult::kOk;
}

void PendingFile::Written(std::size_t bytes) {
  written_ += static_cast<std::int64_t>(bytes);
  if (fd_ < 0 || written_ - writeback_started_ < kWritebackStep) return;
  // Only a hint: where it is not supported the flush at Commit does it all.
  sync_file_range(fd_, writeback_started_, written_ - writeback_started_, SYNC_FILE_RANGE_WRITE);
  writeback_started_ = written_;
}

PendingResult PendingFile::Commit(Replace replace) {
  const PendingResult flushed = Flush();
  if (flushed != PendingResult::kOk) return flushed;
  const PendingResult placed = Place(replace);
  if (placed == PendingResult::kOk) SyncFolder(FolderOfPath(final_path_));
  return placed;
}

PendingResult PendingFile::Flush() { return Finish(true); }
PendingResult PendingFile::Close() { return Finish(false); }

PendingResult PendingFile::Finish(bool flush) {
  if (fd_ < 0) return temp_path_.empty() ? PendingResult::kRenameFailed : PendingResult::kOk;
  // The file was made 0600 less the umask; a mode it has already needs no change.
  const bool change_mode = has_final_mode_ && final_mode_ != (0600 & UsualFileMode());
  if (change_mode && fchmod(fd_, final_mode_) != 0) {
    Discard();
    return PendingResult::kFlushFailed;
  }
  const bool flushed = !flush || fsync(fd_) == 0;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!flushed || !closed) {
    Discard();
    return PendingResult::kFlushFailed;
  }
  return PendingResult::kOk;
}

PendingResult PendingFile::Place(Replace replace) {
  if (fd_ >= 0 || temp_path_.empty()) {
    Discard();
    return PendingResult::kRenameFailed;
  }
  const int renamed = replace == Replace::kAllowed ? rename(temp_path_.c_str(), final_path_.c_str())
                                                   : RenameNoReplace(temp_path_, final_path_);
  if (renamed != 0) {
    const int saved = errno;
    Discard();
    errno = saved;
    return saved == EEXIST ? PendingResult::kExists : PendingResult::kRenameFailed;
  }
  temp_path_.clear();
  return PendingResult::kOk;
}

void PendingFile::Discard() {
  const int saved = errno;
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_path_.empty()) {
    unlink(temp_path_.c_str());
    temp_path_.clear();
  }
  errno = saved;
}

mode_t UsualFileMode() {
  // umask() can only be read by changing it, which would race with other
  // threads creating files; the kernel reports it in /proc instead.
  static const mode_t mode = [] {
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Umask:", 0) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
        break;
      }
    }
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace vexo
