// File helpers: small whole-file operations that report failure by result
// codes, never by exceptions. Every descriptor they open is closed on every
// path.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/FixedText.h"

namespace vexo {

// What a read of a file came to.
enum class ReadResult : int {
  kOk = 0,
  kCannotOpen = -10,
  kNoLength = -20,
  kFailed = -30,
  kPastEnd = -40,       // more wanted than the file holds
  kPastCapacity = -50,  // more wanted than the destination takes
};

// What a write of a whole file came to. The numbers are those the settings
// writer has always given, the same as the reader's for a file that cannot
// be opened.
enum class WriteResult : int {
  kOk = 0,
  kCannotOpen = -10,   // the file could not be made (or its path is not usable)
  kShortWrite = -30,   // not every byte reached the file, or it could not take its name
};

// Why an append wrote nothing. The appenders give a count of bytes written
// or one of these, negative, in the same int.
enum class AppendFailure : int {
  kCannotOpen = -1,
  kShortWrite = -2,
  kNothingToWrite = -3,  // count 0: the file is created all the same
};
// The number an appender gives for `failure`.
constexpr int AppendCode(AppendFailure failure) { return static_cast<int>(failure); }

// An open file descriptor that closes itself.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.Release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  // Closes the descriptor; returns close()'s result (0 when none was open).
  int Reset();

 private:
  int fd_ = -1;
};

// Opens a path (bytes, not necessarily terminated) with open(2) flags;
// O_CLOEXEC is always added. Returns an invalid fd on failure.
UniqueFd OpenPath(std::string_view path, int flags, unsigned mode = 0644);

// A write past the file-size limit (ulimit -f) fails with EFBIG instead of
// ending the process with SIGXFSZ, so that an output that hits the limit is
// a failed write: told, and removed, as on a full disk. Called first thing
// in main by both programs.
void IgnoreFileSizeSignal();

// Writes all of data, retrying short and interrupted writes. Returns the
// number of bytes written; fewer than asked means the write failed (errno is
// left as the failing write set it).
std::size_t WriteAll(int fd, const void* data, std::size_t count);
// Reads up to count bytes, retrying interrupted and short reads until count
// bytes or end of file. Returns bytes read, or -1 on a read error.
long ReadFull(int fd, void* data, std::size_t count);
// The whole file when it is a regular file of at most `limit` bytes; nothing
// otherwise (a pipe or device is never waited on).
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit);

// Reads count bytes at offset (retrying interrupted and short reads) up to
// the end of the file. Returns bytes read, or -1 on a read error.
long PreadFull(int fd, void* data, std::size_t count, std::int64_t offset);
// Overwrites memory that held a secret, in a way the compiler keeps.
void WipeBytes(void* data, std::size_t count);

// True when resulting names the ORIGINAL file: the same path text, or, when
// both exist, the same file reached through another path.
bool IsSameFile(std::string_view original_path, std::string_view resulting_path);

// True when two statuses are of one and the same file.
bool SameFile(const struct stat& a, const struct stat& b);

// True when `path` names the file whose status is `opened` (a file already
// open), through any path or link.
bool NamesOpenFile(std::string_view path, const struct stat& opened);

// A folder that holds the program's own files (keys, settings), opened
// without following a link at its own name, and what was found there.
enum class OwnFolderState {
  kUsable,     // a folder of this user's own
  kAbsent,     // nothing there, or it cannot be examined: left to the operations to report
  kLink,       // refused: a symbolic link
  kNotOwned,   // refused: belongs to another user
  kNotFolder,  // refused: something other than a folder
};
struct OwnFolder {
  OwnFolderState state = OwnFolderState::kAbsent;
  unsigned owner = 0;  // kNotOwned: whose it is
  UniqueFd fd;         // open only when kUsable
  struct stat st {};   // kUsable: the folder's status
};
OwnFolder OpenOwnFolder(std::string_view folder);

// What a start-up check of one of the program's own folders found there and
// what it changed.
struct OwnFolderCheck {
  std::string folder;  // as checked, ending with '/'
  OwnFolderState state = OwnFolderState::kAbsent;
  unsigned owner = 0;             // kNotOwned: whose it is
  bool folder_tightened = false;  // others could use it more than they should; now they cannot
  std::vector<std::string> files_tightened;  // files of the user's that were made private, sorted
};
// Opens the folder as OpenOwnFolder does and records in `check` what it is.
OwnFolder OpenFolderForCheck(std::string_view folder, OwnFolderCheck& check);
// Calls `visit` with the name and type (d_type) of every entry of the open
// folder, "." and ".." included, from the top however often the folder is
// listed. False when it cannot be listed.
bool ForEachEntry(int folder_fd, const std::function<void(const char* name, unsigned char type)>& visit);

// A regular file, or a link to one.
bool IsRegularFile(std::string_view path);

// What is at a path an output is about to take.
enum class EntryKind {
  kNothing,
  kReplaceable,  // a regular file, a link to one, or a dangling link: replaced as an entry
  kOther,        // a folder, device, pipe or socket (or a link to one): never replaced
};
EntryKind KindOfEntry(std::string_view path);
// The same, and the status of what the path leads to (a link followed) in
// *target when there is something there; false in *found otherwise.
EntryKind KindOfEntry(std::string_view path, struct stat* target, bool* found);
// The same for `name` in the open folder `dir` (AT_FDCWD: a path).
EntryKind KindOfEntryAt(int dir, std::string_view name, struct stat* target, bool* found);
// NamesOpenFile for `name` in the open folder `dir`.
bool NamesOpenFileAt(int dir, std::string_view name, const struct stat& opened);

// FileExists(path, ""), IsRegularFile(path) and FileLength64(path) from one
// open and one status of the file opened, with that status for comparing
// the file with another.
struct FileLook {
  bool exists = false;       // FileExists(path, "") == 1
  bool regular = false;      // IsRegularFile(path)
  std::int64_t length = -1;  // FileLength64(path)
  struct stat st {};         // when it exists
  UniqueFd fd;               // with keep_open, the file opened for reading (O_NONBLOCK), nothing read
};
FileLook LookAtFile(std::string_view path, bool keep_open = false);
// The same look at a file already open (a folder walk's); the descriptor is
// not taken.
FileLook LookAtOpenFile(int fd, std::string_view path);
// The same from the status of a file already open and looked at.
FileLook LookFromStatus(const struct stat& st, std::string_view path);
// FileLength of a FileLength64 value: -1 past the 32-bit range.
std::int32_t ShortLength(std::int64_t length);

// 1 when the path made of folder and name can be opened for reading, else -1.
// An empty folder means name is the whole path. Joined paths over 511
// characters give -1.
int FileExists(std::string_view name, std::string_view folder);
// 1 when folder names an existing directory, else -1.
int FolderExists(std::string_view folder);
// Creates one folder level; 0 on success or when it already exists.
int CreateFolder(std::string_view folder, unsigned mode = 0755);

// Length in bytes: 32-bit signed (-1 when it cannot be opened or measured, or
// is 2^31 bytes or longer), and 64-bit signed (-1 on failure).
std::int32_t FileLength(std::string_view path);
std::int64_t FileLength64(std::string_view path);

// Reads `wanted` bytes (0: the whole file) into dst and adds a terminator.
// More than the file holds: -40. More than `capacity`: nothing is read, dst
// is left as it was and the result is kOk.
[[nodiscard]] ReadResult ReadWholeFile(TextSpan dst, std::string_view path, std::uint32_t wanted, std::size_t capacity);
// Reads `wanted` bytes (0: the whole file) into dst, which holds at least
// `capacity` bytes; no terminator. file_length gets the file's length as soon
// as it is known. More than the file: kPastEnd; more than capacity:
// kPastCapacity.
[[nodiscard]] ReadResult ReadFileBytes(std::span<std::uint8_t> dst, std::string_view path, std::uint32_t wanted,
                  std::uint32_t capacity, std::int64_t& file_length);
// Reads the whole file folder/name into dst; any failure (a file longer than
// capacity included) leaves dst empty.
[[nodiscard]] ReadResult ReadSettingsFile(TextSpan dst, std::string_view name, std::string_view folder,
                                         std::size_t capacity);

// Deletes folder/name, creates it afresh and writes text. kCannotOpen when
// the file cannot be made, kShortWrite when the text or the file's name
// did not reach the disk (the old file is then left as it was).
[[nodiscard]] WriteResult WriteSettingsFile(std::string_view text, std::string_view name, std::string_view folder);
// The appenders give an int, not a typed result: their callers want the
// count written, which on success is the whole of what was asked.
// Appends to path, creating it. Count written, or AppendCode of kCannotOpen
// or kShortWrite.
[[nodiscard]] int AppendText(std::string_view path, std::string_view text);
// Appends to path, creating it. Count written, or AppendCode of kCannotOpen,
// kShortWrite or kNothingToWrite. `mode` applies only when the file is
// created.
[[nodiscard]] int AppendBytes(std::string_view path, std::span<const std::uint8_t> data, unsigned mode = 0644);

}  // namespace vexo
