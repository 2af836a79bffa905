// An output file that is whole or absent: written under a temporary name in
// the folder of its final name, flushed to disk, and renamed into place only
// when everything went well. Until then the final name is untouched; on any
// failure, and when the object goes without Commit, the temporary file is
// removed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

// How an existing file at the final name is treated at Commit.
enum class Replace {
  kNever,    // a file that appeared meanwhile is kept and Commit fails
  kAllowed,  // the user agreed: it is replaced (a link is replaced as a link)
};

enum PendingResult : int {
  kPendingOk = 0,
  kPendingCreateFailed = -1,  // no temporary file could be made in the folder
  kPendingFlushFailed = -2,   // the data did not reach the disk
  kPendingExists = -3,        // Replace::kNever and the final name is taken
  kPendingRenameFailed = -4,  // the final name could not be given
};

class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // Makes "<final name>.incomplete-XXXXXX" beside final_path, owner-only
  // (0600) and never through a link. kPendingOk or kPendingCreateFailed
  // (errno as the creation left it).
  int Create(std::string_view final_path);
  int fd() const { return fd_; }
  const std::string& temporary_path() const { return temp_path_; }
  // The names (without folder) of older temporary files of the same final
  // name that Create found beside its own: left by a run that was killed or
  // lost its power, or still being written by another. Never removed here.
  const std::vector<std::string>& leftovers() const { return leftovers_; }

  // Tells that `bytes` more were written. Every few megabytes their writing
  // to disk is started in the background, so the flush at Commit has little
  // left to wait for.
  void Written(std::size_t bytes);

  // Sets the mode the finished file gets (default: stays 0600).
  void SetFinalMode(mode_t mode) { final_mode_ = mode; has_final_mode_ = true; }

  // Flushes, closes and renames the file to its final name. On any failure
  // the temporary file is removed and the final name left as it was.
  int Commit(Replace replace);
  // Closes and removes the temporary file (nothing when already done).
  void Discard();

 private:
  int fd_ = -1;
  std::string temp_path_;
  std::string final_path_;
  std::vector<std::string> leftovers_;
  std::int64_t written_ = 0;
  std::int64_t writeback_started_ = 0;
  mode_t final_mode_ = 0600;
  bool has_final_mode_ = false;
};

// True for a name that Create gives its temporary files: anything followed
// by ".incomplete-" and six letters or digits.
bool IsPendingTemporaryName(std::string_view name);

// 0666 less this process's umask: the mode a newly created file usually gets.
mode_t UsualFileMode();

}  // namespace vexo
