// An output file that is whole or absent: written under a temporary name in
// the folder of its final name, flushed to disk, and renamed into place only
// when everything went well. Until then the final name is untouched; on any
// failure, and when the object goes without Commit, the temporary file is
// removed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileHelpers.h"

namespace vexo {

// How an existing file at the final name is treated at Commit.
enum class Replace {
  kNever,    // a file that appeared meanwhile is kept and Commit fails
  kAllowed,  // the user agreed: it is replaced (a link is replaced as a link)
};

enum class PendingResult : int {
  kOk = 0,
  kCreateFailed = -1,  // no temporary file could be made in the folder
  kFlushFailed = -2,   // the data did not reach the disk
  kExists = -3,        // Replace::kNever and the final name is taken
  kRenameFailed = -4,  // the final name could not be given
  kStopped = -5,       // a batch was stopped before the file had its name; it was removed
};

class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // A batch takes over a written file; the one moved from holds nothing.
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  ~PendingFile();

  // Makes "<final name>.incomplete-XXXXXX" beside final_path, owner-only
  // (0600) and never through a link. kOk or kCreateFailed
  // (errno as the creation left it). In a run of many files (`in_batch`) the
  // folder's listing of older temporaries is taken once a second, not for
  // every file.
  [[nodiscard]] PendingResult Create(std::string_view final_path, bool in_batch = false);
  // The same in an open folder: the file is `final_name` there, and the
  // temporary, its rename and the folder's sync all go through `folder`, so
  // the file can never land anywhere else, whatever names on the way to the
  // folder are changed meanwhile. `final_path` only names it in messages.
  [[nodiscard]] PendingResult CreateIn(std::shared_ptr<UniqueFd> folder, std::string_view final_name,
                                       std::string_view final_path, bool in_batch = false);
  // The open folder the file is in, when it was made by CreateIn.
  const std::shared_ptr<UniqueFd>& folder() const { return folder_; }
  // Makes the file's rename durable: its folder synced.
  void SyncItsFolder() const;
  int fd() const { return fd_; }
  const std::string& temporary_path() const { return temp_path_; }
  // The names (without folder) of older temporary files of the same final
  // name that Create found beside its own: left by a run that was killed or
  // lost its power, or still being written by another. Never removed here.
  const std::vector<std::string>& leftovers() const { return leftovers_; }
  const std::string& final_path() const { return final_path_; }
  std::int64_t written() const { return written_; }

  // Tells that `bytes` more were written. Every few megabytes their writing
  // to disk is started in the background, so the flush at Commit has little
  // left to wait for.
  void Written(std::size_t bytes);

  // Sets the mode the finished file gets (default: stays 0600).
  void SetFinalMode(mode_t mode) { final_mode_ = mode; has_final_mode_ = true; }

  // Flushes, closes and renames the file to its final name, then syncs its
  // folder. On any failure the temporary file is removed and the final name
  // left as it was.
  [[nodiscard]] PendingResult Commit(Replace replace);

  // Commit in its steps, for a batch that shares the flushing and the folder
  // syncs among its files. Flush gives the final mode, flushes and closes;
  // Close gives the final mode and closes, leaving the flush to the caller
  // (a sync of the whole file system); Place renames a flushed file to its
  // final name without syncing the folder. Each removes the temporary file
  // when it fails.
  [[nodiscard]] PendingResult Flush();
  [[nodiscard]] PendingResult Close();
  [[nodiscard]] PendingResult Place(Replace replace);
  // Closes and removes the temporary file (nothing when already done).
  void Discard();

 private:
  PendingResult Finish(bool flush);

  // The folder descriptor, or AT_FDCWD for a file made by path.
  int DirFd() const;
  // The temporary's and the final name as the *at calls take them.
  const std::string& TempAt() const { return folder_ ? temp_name_ : temp_path_; }
  const std::string& FinalAt() const { return folder_ ? final_name_ : final_path_; }

  int fd_ = -1;
  std::shared_ptr<UniqueFd> folder_;
  std::string temp_name_;   // with folder_: the temporary's name in it
  std::string final_name_;  // with folder_: the final name in it
  std::string temp_path_;
  std::string final_path_;
  std::vector<std::string> leftovers_;
  std::int64_t written_ = 0;
  std::int64_t writeback_started_ = 0;
  mode_t final_mode_ = 0600;
  bool has_final_mode_ = false;
};

// A temporary is named after at most kTemporaryNameRoom bytes of its final
// name, followed by ".incomplete-XXXXXX" (kTemporaryTail bytes).
inline constexpr std::size_t kTemporaryNameRoom = 200;
inline constexpr std::size_t kTemporaryTail = 18;

// True for a name that Create gives its temporary files: anything followed
// by ".incomplete-" and six letters or digits.
bool IsPendingTemporaryName(std::string_view name);
// The folder part of a path, with its trailing '/'; empty for a bare name.
std::string FolderOfPath(const std::string& path);
// Makes the renames in a folder durable; nothing to report when it cannot,
// since the files themselves are already on disk.
void SyncFolder(const std::string& folder);

// 0666 less this process's umask: the mode a newly created file usually gets.
mode_t UsualFileMode();

}  // namespace vexo
