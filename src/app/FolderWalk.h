// The files below a folder, for a batch: every regular file in it and in
// its folders, in name order. The walk holds each folder open and reaches
// every entry relative to it, never following a link: a link or special
// file (pipe, device, socket) is skipped and named, and so is an entry that
// turned into a link or was replaced between the listing and its opening.
// Encrypting takes every file but .vxo files, decrypting only .vxo files, a
// walk for both (a folder dropped on the window) every file, each by its
// name; none takes a name like an unfinished output (".incomplete-XXXXXX")
// that an interrupted run left behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/FileRequest.h"
#include "base/FileHelpers.h"

namespace vexo {

struct WalkCounts {
  std::size_t files = 0;    // handed to the caller
  std::int64_t bytes = 0;   // their lengths, when wanted
  std::size_t skipped = 0;  // links, special files, files the job does not take
};

// Why the walk left an entry out.
enum class WalkSkip {
  kLink,        // a symbolic link: never followed
  kSpecial,     // a pipe, device or socket
  kOtherJob,    // a file the job does not take (.vxo files when encrypting, others when decrypting)
  kUnfinished,  // named like an unfinished output of an interrupted run
  kChanged,     // turned into a link, or replaced, between the listing and its opening
  kGone,        // gone between the listing and its opening
  kTooLong,     // a folder whose path leaves no room for a file's below it
};
// The reason in words, in the user's language, for a list of skipped files.
std::string_view WalkSkipReason(WalkSkip why);

// A file the walk found. With `open_files`, it is open for reading (never
// through a link), and its folder is open too: a job reads this very file
// and makes its output in this very folder.
struct WalkedFile {
  std::string path;                    // the folder named and the names below it
  std::int64_t length = -1;            // when lengths are wanted, or the file is open
  std::shared_ptr<UniqueFd> folder;    // with open_files: the folder it is in
  std::string name;                    // its name in that folder
  std::shared_ptr<UniqueFd> fd;        // with open_files: the file
  struct stat status {};               // with open_files: its status as opened
};

struct WalkCalls {
  // A file to take; false stops the walk.
  std::function<bool(WalkedFile& file)> file;
  // Whether lengths are wanted; without them a file the listing names as
  // regular is not looked at again (unless it is opened).
  bool lengths = true;
  // Whether each file is opened for the caller.
  bool open_files = false;
  // A folder below that cannot be read (the walk goes on without it).
  std::function<void(const std::string& path)> unreadable;
  // An entry left out, with why.
  std::function<void(const std::string& path, WalkSkip why)> skipped;
  // Tests only: called between an entry's listing and its opening.
  std::function<void(const std::string& path)> before_open;
};

// Whether a job of this kind takes a file of this name (kNoJob: a walk for
// both kinds, which takes any finished file).
bool WalkTakes(JobCode job, std::string_view name);
// Whether a name looks like an unfinished output: "NAME.incomplete-XXXXXX".
bool LooksUnfinished(std::string_view name);

// A walk taken one file at a time, for a caller that takes the files as it
// can (the window hands them to its worker a few at a time). The skipped
// entries and unreadable folders are told through `calls` on the way; its
// `file` is not used. `calls` and `counts` must outlive the walker.
class FolderWalker {
 public:
  FolderWalker(const std::string& folder, JobCode job, const WalkCalls& calls, WalkCounts& counts);
  FolderWalker(const FolderWalker&) = delete;
  FolderWalker& operator=(const FolderWalker&) = delete;
  ~FolderWalker();
  // Whether `folder` could be opened as a folder.
  bool opened() const { return opened_; }
  // The next file to take; false once the walk is over.
  bool Next(WalkedFile& file);

 private:
  class State;
  std::unique_ptr<State> state_;
  bool opened_ = false;
};

// Walks `folder` (a link named here is followed; none below it). False when
// `folder` itself cannot be read as a folder, or the walk was stopped.
bool WalkFolder(const std::string& folder, JobCode job, const WalkCalls& calls, WalkCounts& counts);

}  // namespace vexo
