#include "base/FileHelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/PendingFile.h"
#include "base/TextHelpers.h"

namespace vexo {

namespace {

// Longest joined path FileExists accepts, and longest folder/name path and
// name the settings reader and writer accept.
constexpr std::size_t kExistsPathLimit = 511;
constexpr std::size_t kSettingsPathLimit = 500;
constexpr std::size_t kSettingsNameLimit = 500;

// Opens for reading without blocking on a FIFO or device with no writer;
// O_NONBLOCK does not change how regular files are read.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK;

// The length of an open regular file, or -1. Anything else (a directory, a
// pipe, a device) has no length a whole-file read could trust.
std::int64_t LengthOfOpen(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// The first steps the three readers share: open for reading, then measure.
struct ReadPlan {
  UniqueFd fd;
  std::int64_t length = -1;
};

ReadResult OpenAndMeasure(std::string_view path, ReadPlan& plan) {
  plan.fd = OpenPath(path, kReadFlags);
  if (!plan.fd.valid()) return ReadResult::kCannotOpen;
  plan.length = LengthOfOpen(plan.fd.get());
  if (plan.length < 0) return ReadResult::kNoLength;
  return ReadResult::kOk;
}

// Reads exactly count bytes; a short read (the file shrank) is a failure.
bool ReadExactly(int fd, void* data, std::size_t count) {
  return ReadFull(fd, data, count) == static_cast<long>(count);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    Reset();
    fd_ = o.Release();
  }
  return *this;
}

int UniqueFd::Reset() {
  if (fd_ < 0) return 0;
  // No retry on EINTR: on Linux the descriptor is released either way.
  const int r = close(fd_);
  fd_ = -1;
  return r;
}

UniqueFd OpenPath(std::string_view path, int flags, unsigned mode) {
  // A zero byte would silently cut the path short.
  if (path.find('\0') != std::string_view::npos) {
    errno = EINVAL;
    return UniqueFd();
  }
  const std::string p(path);
  int fd;
  do {
    fd = open(p.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

std::size_t WriteAll(int fd, const void* data, std::size_t count) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = write(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;  // no progress: give up rather than spin
    done += static_cast<std::size_t>(n);
  }
  return done;
}

namespace {

// Reads until count bytes or the end of the file, retrying interrupted and
// short reads; from the file position, or at offset when it is not negative.
long ReadLoop(int fd, void* data, std::size_t count, std::int64_t offset) {
  char* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = offset < 0 ? read(fd, p + done, count - done)
                                 : pread(fd, p + done, count - done,
                                         static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

}  // namespace

long ReadFull(int fd, void* data, std::size_t count) { return ReadLoop(fd, data, count, -1); }

long PreadFull(int fd, void* data, std::size_t count, std::int64_t offset) {
  return offset < 0 ? -1 : ReadLoop(fd, data, count, offset);
}

void WipeBytes(void* data, std::size_t count) { explicit_bzero(data, count); }

bool IsSameFile(std::string_view original_path, std::string_view resulting_path) {
  if (original_path.empty() || resulting_path.empty()) return false;
  if (original_path == resulting_path) return true;
  struct stat a {};
  struct stat b {};
  if (stat(std::string(original_path).c_str(), &a) != 0) return false;
  if (stat(std::string(resulting_path).c_str(), &b) != 0) return false;
  return SameFile(a, b);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool NamesOpenFile(std::string_view path, const struct stat& opened) {
  struct stat st {};
  return stat(std::string(path).c_str(), &st) == 0 && SameFile(st, opened);
}

OwnFolder OpenOwnFolder(std::string_view folder) {
  OwnFolder found;
  std::string path(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return found;

  // The folder is opened first and everything after is asked of what was
  // opened, so nothing put at its name meanwhile is ever changed.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid()) {
    if (lstat(path.c_str(), &st) != 0) return found;
    if (S_ISLNK(st.st_mode)) {
      found.state = OwnFolderState::kLink;
    } else if (st.st_uid != geteuid()) {
      found.state = OwnFolderState::kNotOwned;
      found.owner = st.st_uid;
    } else if (!S_ISDIR(st.st_mode)) {
      found.state = OwnFolderState::kNotFolder;
    }
    return found;  // a folder of the user's own that cannot be opened: left to the operations
  }
  if (fstat(fd.get(), &st) != 0) return found;
  if (st.st_uid != geteuid()) {
    found.state = OwnFolderState::kNotOwned;
    found.owner = st.st_uid;
    return found;
  }
  found.state = OwnFolderState::kUsable;
  found.st = st;
  found.fd = std::move(fd);
  return found;
}

OwnFolder OpenFolderForCheck(std::string_view folder, OwnFolderCheck& check) {
  check.folder.assign(folder);
  OwnFolder own = OpenOwnFolder(folder);
  check.state = own.state;
  check.owner = own.owner;
  return own;
}

bool ForEachEntry(int folder_fd, const std::function<void(const char* name, unsigned char type)>& visit) {
  // The listing gets a descriptor of its own: closedir closes it. A copy
  // shares the folder's read position with every other copy, so the
  // listing starts from the top, whatever an earlier one left.
  const int list_fd = fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = list_fd < 0 ? nullptr : fdopendir(list_fd);
  if (dir == nullptr) {
    if (list_fd >= 0) close(list_fd);
    return false;
  }
  rewinddir(dir);
  while (const dirent* entry = readdir(dir)) visit(entry->d_name, entry->d_type);
  closedir(dir);
  return true;
}

bool IsRegularFile(std::string_view path) {
  struct stat st {};
  return stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

EntryKind KindOfEntry(std::string_view path) {
  struct stat target {};
  bool found = false;
  return KindOfEntry(path, &target, &found);
}

EntryKind KindOfEntry(std::string_view path, struct stat* target, bool* found) {
  return KindOfEntryAt(AT_FDCWD, path, target, found);
}

bool NamesOpenFileAt(int dir, std::string_view name, const struct stat& opened) {
  struct stat st {};
  return fstatat(dir, std::string(name).c_str(), &st, 0) == 0 && SameFile(st, opened);
}

EntryKind KindOfEntryAt(int dir, std::string_view name, struct stat* target, bool* found) {
  const std::string p(name);
  *found = false;
  if (fstatat(dir, p.c_str(), target, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kNothing;
  if (!S_ISLNK(target->st_mode)) {
    *found = true;
    return S_ISREG(target->st_mode) ? EntryKind::kReplaceable : EntryKind::kOther;
  }
  if (fstatat(dir, p.c_str(), target, 0) != 0) return EntryKind::kReplaceable;  // a dangling link
  *found = true;
  return S_ISREG(target->st_mode) ? EntryKind::kReplaceable : EntryKind::kOther;
}

FileLook LookAtOpenFile(int fd, std::string_view path) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return FileLook{};
  return LookFromStatus(st, path);
}

FileLook LookFromStatus(const struct stat& st, std::string_view path) {
  FileLook look;
  look.st = st;
  look.regular = S_ISREG(look.st.st_mode);
  look.exists = !S_ISDIR(look.st.st_mode) && path.size() <= kExistsPathLimit;
  look.length = look.regular ? static_cast<std::int64_t>(look.st.st_size) : -1;
  return look;
}

FileLook LookAtFile(std::string_view path, bool keep_open) {
  FileLook look;
  UniqueFd fd = OpenPath(path, kReadFlags);
  if (!fd.valid() || fstat(fd.get(), &look.st) != 0) return look;
  look.regular = S_ISREG(look.st.st_mode);
  // A folder opens for reading here, but it is not a file that can be read.
  look.exists = !S_ISDIR(look.st.st_mode) && path.size() <= kExistsPathLimit;
  look.length = look.regular ? static_cast<std::int64_t>(look.st.st_size) : -1;
  if (keep_open) look.fd = std::move(fd);
  return look;
}

std::int32_t ShortLength(std::int64_t length) {
  if (length < 0 || length > INT32_MAX) return -1;
  return static_cast<std::int32_t>(length);
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
  UniqueFd fd = OpenPath(path, O_RDONLY | O_NONBLOCK);
  if (!fd.valid()) return std::nullopt;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit)
    return std::nullopt;
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  const long got = ReadFull(fd.get(), text.data(), text.size());
  if (got < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  return text;
}

int FileExists(std::string_view name, std::string_view folder) {
  const std::string path = JoinPath(folder, name);
  if (path.size() > kExistsPathLimit) return -1;
  return LookAtFile(path).exists ? 1 : -1;
}

int FolderExists(std::string_view folder) {
  if (folder.empty() || folder.find('\0') != std::string_view::npos) return -1;
  const std::string p(folder);
  struct stat st {};
  return (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : -1;
}

int CreateFolder(std::string_view folder, unsigned mode) {
  if (folder.empty() || folder.find('\0') != std::string_view::npos) return -1;
  const std::string p(folder);
  if (mkdir(p.c_str(), static_cast<mode_t>(mode)) == 0) return 0;
  if (errno == EEXIST && FolderExists(folder) == 1) return 0;
  return -1;
}

std::int32_t FileLength(std::string_view path) { return ShortLength(FileLength64(path)); }

std::int64_t FileLength64(std::string_view path) {
  UniqueFd fd = OpenPath(path, kReadFlags);
  if (!fd.valid()) return -1;
  return LengthOfOpen(fd.get());
}

ReadResult ReadWholeFile(TextSpan dst, std::string_view path, std::uint32_t wanted, std::size_t capacity) {
  ReadPlan plan;
  if (const ReadResult rc = OpenAndMeasure(path, plan); rc != ReadResult::kOk) return rc;
  std::int64_t count = wanted;
  if (count > plan.length) return ReadResult::kPastEnd;
  if (count == 0) count = plan.length;
  // Too long for the destination: nothing is read, and that is no failure.
  if (static_cast<std::uint64_t>(count) > std::min(capacity, dst.capacity)) return ReadResult::kOk;
  // Read aside first so that a failed read leaves dst as it was.
  std::string bytes(static_cast<std::size_t>(count), '\0');
  if (!ReadExactly(plan.fd.get(), bytes.data(), bytes.size())) return ReadResult::kFailed;
  dst.SetUnchecked(bytes);
  return ReadResult::kOk;
}

ReadResult ReadFileBytes(std::span<std::uint8_t> dst, std::string_view path, std::uint32_t wanted,
                  std::uint32_t capacity, std::int64_t& file_length) {
  ReadPlan plan;
  if (const ReadResult rc = OpenAndMeasure(path, plan); rc != ReadResult::kOk) return rc;
  file_length = plan.length;
  std::int64_t count = wanted;
  if (count > plan.length) return ReadResult::kPastEnd;
  if (count == 0) count = plan.length;
  if (static_cast<std::uint64_t>(count) > std::min<std::uint64_t>(capacity, dst.size())) {
    return ReadResult::kPastCapacity;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  if (!ReadExactly(plan.fd.get(), bytes.data(), bytes.size())) return ReadResult::kFailed;
  std::copy(bytes.begin(), bytes.end(), dst.begin());
  return ReadResult::kOk;
}

ReadResult ReadSettingsFile(TextSpan dst, std::string_view name, std::string_view folder, std::size_t capacity) {
  const std::size_t cap = std::min(capacity, dst.capacity);
  const std::string path = JoinPath(folder, name);
  dst.Clear();
  // The path is formed in the value's own buffer, so it must fit its capacity.
  if (name.size() > kSettingsNameLimit || path.size() > cap) return ReadResult::kCannotOpen;
  ReadPlan plan;
  if (const ReadResult rc = OpenAndMeasure(path, plan); rc != ReadResult::kOk) return rc;
  // A settings file longer than its buffer is refused, never cut.
  if (static_cast<std::uint64_t>(plan.length) > cap) return ReadResult::kPastCapacity;
  std::string bytes(static_cast<std::size_t>(plan.length), '\0');
  if (!ReadExactly(plan.fd.get(), bytes.data(), bytes.size())) return ReadResult::kFailed;
  dst.SetUnchecked(bytes);
  return ReadResult::kOk;
}

WriteResult WriteSettingsFile(std::string_view text, std::string_view name, std::string_view folder) {
  const std::string path = JoinPath(folder, name);
  if (path.size() > kSettingsPathLimit || path.find('\0') != std::string::npos) return WriteResult::kCannotOpen;
  // The new value is written beside the old file and replaces it only when
  // whole, so a failed write never leaves an empty or cut setting behind.
  PendingFile out;
  if (out.Create(path) != PendingResult::kOk) return WriteResult::kCannotOpen;
  // No line-end translation on this system: the bytes go out as given.
  if (WriteAll(out.fd(), text.data(), text.size()) != text.size()) return WriteResult::kShortWrite;
  out.SetFinalMode(0644 & UsualFileMode());
  return out.Commit(Replace::kAllowed) == PendingResult::kOk ? WriteResult::kOk : WriteResult::kShortWrite;
}

namespace {

int AppendTo(std::string_view path, const void* data, std::size_t count, unsigned mode) {
  UniqueFd fd = OpenPath(path, O_WRONLY | O_APPEND | O_CREAT, mode);
  if (!fd.valid()) return AppendCode(AppendFailure::kCannotOpen);
  if (count > static_cast<std::size_t>(INT_MAX)) return AppendCode(AppendFailure::kShortWrite);  // count not reportable
  const bool written = WriteAll(fd.get(), data, count) == count;
  const bool closed = fd.Reset() == 0;
  return (written && closed) ? static_cast<int>(count) : AppendCode(AppendFailure::kShortWrite);
}

}  // namespace

int AppendText(std::string_view path, std::string_view text) {
  return AppendTo(path, text.data(), text.size(), 0644);
}

int AppendBytes(std::string_view path, std::span<const std::uint8_t> data, unsigned mode) {
  if (data.empty()) {
    // The file is created all the same.
    UniqueFd fd = OpenPath(path, O_WRONLY | O_APPEND | O_CREAT, mode);
    return fd.valid() ? AppendCode(AppendFailure::kNothingToWrite) : AppendCode(AppendFailure::kCannotOpen);
  }
  return AppendTo(path, data.data(), data.size(), mode);
}

}  // namespace vexo
