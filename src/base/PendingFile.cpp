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
#include <random>
#include <vector>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

namespace vexo {

namespace {

constexpr std::string_view kIncompleteTail = ".incomplete-XXXXXX";
static_assert(kIncompleteTail.size() == kTemporaryTail);
constexpr std::string_view kIncompleteMark = ".incomplete-";
constexpr std::size_t kRandomLength = 6;
// How much is written before its writing to disk is started.
constexpr std::int64_t kWritebackStep = std::int64_t{8} << 20;

// rename() that never replaces: renameat2's RENAME_NOREPLACE where the file
// system has it, else a hard link (which fails on an existing name) and the
// temporary name removed.
int RenameNoReplace(int dir, const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  if (linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0) {
    unlinkat(dir, from.c_str(), 0);
    return 0;
  }
  if (errno == EEXIST) return -1;
  // No hard links here either: the last look is not atomic, but a file
  // that is there now is still never replaced.
  struct stat st {};
  if (fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return renameat(dir, from.c_str(), dir, to.c_str());
}

// Every temporary file name in a folder. Listing the folder anew for each
// file a batch writes into it would cost the square of the files, so in a
// batch one listing serves the files made in that folder during the next
// second; older temporaries are what is looked for, and they are older.
class TemporaryListing {
 public:
  // `open` is the open folder, when the file is made in one: the listing
  // is reused only for that very folder (held weakly, so that no other
  // folder can take its place in memory), else for the same path.
  std::vector<std::string> Of(const std::shared_ptr<UniqueFd>& open, const std::string& folder, bool reuse) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    const bool same = open ? open_folder_.lock() == open : open_folder_.expired() && folder == folder_;
    if (!reuse || !same || now - taken_ > std::chrono::seconds(1)) {
      names_.clear();
      UniqueFd by_path;
      if (!open) by_path = OpenPath(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
      ForEachEntry(open ? open->get() : by_path.get(), [this](const char* name, unsigned char) {
        if (IsPendingTemporaryName(name)) names_.emplace_back(name);
      });
      folder_ = folder;
      open_folder_ = open;
      taken_ = now;
    }
    return names_;
  }

 private:
  std::mutex mutex_;
  std::string folder_;
  std::weak_ptr<UniqueFd> open_folder_;
  std::chrono::steady_clock::time_point taken_{};
  std::vector<std::string> names_;  // under mutex_
};

TemporaryListing& Listing() {
  static TemporaryListing listing;
  return listing;
}

// The temporary files in folder whose names are `stem` + ".incomplete-" +
// six characters, but for `own`.
std::vector<std::string> TemporariesOf(const std::shared_ptr<UniqueFd>& open, const std::string& folder,
                                       const std::string& stem, const std::string& own, bool reuse) {
  std::vector<std::string> found;
  for (const std::string& name : Listing().Of(open, folder, reuse)) {
    if (name.size() != stem.size() + kIncompleteMark.size() + kRandomLength || name.compare(0, stem.size(), stem) != 0 ||
        name == own)
      continue;
    found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Makes NAME.incomplete-XXXXXX in the open folder, as mkostemp does by
// path: O_EXCL and 0600, never through a link, never an existing file.
int CreateTemporaryIn(int dir, std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::size_t tail = name.size() - kRandomLength;
  // The names need only be hard to guess ahead and unlikely to meet: one
  // seed from the system for each thread, not one for each file.
  thread_local std::mt19937_64 generator = [] {
    std::uint64_t seed = 0;
    if (getentropy(&seed, sizeof seed) != 0) seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return std::mt19937_64(seed);
  }();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t random = generator();
    for (std::size_t i = 0; i < kRandomLength; ++i) {
      name[tail + i] = kLetters[random % (sizeof kLetters - 1)];
      random /= sizeof kLetters - 1;
    }
    const int fd = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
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

int PendingFile::DirFd() const { return folder_ ? folder_->get() : AT_FDCWD; }

void PendingFile::SyncItsFolder() const {
  if (folder_) {
    fsync(folder_->get());
    return;
  }
  SyncFolder(FolderOfPath(final_path_));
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
  folder_ = std::move(other.folder_);
  temp_name_ = std::move(other.temp_name_);
  final_name_ = std::move(other.final_name_);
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
  folder_.reset();
  final_path_ = std::string(final_path);
  const std::string folder = FolderOfPath(final_path_);
  std::string name = final_path_.substr(folder.size());
  if (name.size() > kTemporaryNameRoom) name.resize(kTemporaryNameRoom);
  std::string pattern = folder + name + std::string(kIncompleteTail);
  // mkostemp creates with O_EXCL and mode 0600: never through a link, never
  // an existing file.
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return PendingResult::kCreateFailed;
  fd_ = fd;
  temp_path_ = pattern;
  leftovers_ = TemporariesOf(nullptr, folder, name, pattern.substr(folder.size()), in_batch);
  written_ = 0;
  writeback_started_ = 0;
  return PendingResult::kOk;
}

PendingResult PendingFile::CreateIn(std::shared_ptr<UniqueFd> folder, std::string_view final_name,
                                    std::string_view final_path, bool in_batch) {
  Discard();
  if (!folder || !folder->valid() || final_name.empty() || final_name.find('/') != std::string_view::npos ||
      final_name.find('\0') != std::string_view::npos || final_name == "." || final_name == "..") {
    errno = EINVAL;
    return PendingResult::kCreateFailed;
  }
  std::string name(final_name);
  if (name.size() > kTemporaryNameRoom) name.resize(kTemporaryNameRoom);
  std::string temp = name + std::string(kIncompleteTail);
  const int fd = CreateTemporaryIn(folder->get(), temp);
  if (fd < 0) return PendingResult::kCreateFailed;
  fd_ = fd;
  final_path_ = std::string(final_path);
  final_name_ = std::string(final_name);
  temp_name_ = temp;
  temp_path_ = FolderOfPath(final_path_) + temp;
  folder_ = std::move(folder);
  leftovers_ = TemporariesOf(folder_, FolderOfPath(final_path_), name, temp, in_batch);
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
  if (placed == PendingResult::kOk) SyncItsFolder();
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
  const int dir = DirFd();
  const int renamed = replace == Replace::kAllowed ? renameat(dir, TempAt().c_str(), dir, FinalAt().c_str())
                                                   : RenameNoReplace(dir, TempAt(), FinalAt());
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
    unlinkat(DirFd(), TempAt().c_str(), 0);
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
