// The outputs of many jobs made durable together. Each job writes its file
// under a temporary name as alone (PendingFile); the batch holds the written
// files and, when full or at the end, places them in three steps shared by
// all: every held file is flushed (one sync of the file system for a large
// group, else the files' own flushes side by side), then each is renamed to
// its final name with its own rule (no replacing unless agreed), then each
// folder is synced once. At every moment each output is whole or absent:
// no name is given before the data under it is on disk.
//
// A stop (Cancel, a signal) is looked at before the flush and before each
// rename; the files not placed by then are removed. A batch that goes
// without Place removes its held files too: no temporary outlives it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/PendingFile.h"

namespace vexo {

// Where Place is; told to the batch's observer, for tests that interrupt it.
enum class BatchStage {
  kFlushing,  // before the held files are flushed
  kRenaming,  // before each rename (the count says how many had their name)
  kSyncing,   // every file renamed, before the folders are synced
};

class BatchCommit {
 public:
  struct Limits {
    std::size_t files = 1024;                      // held files before Full
    std::int64_t bytes = std::int64_t{256} << 20;  // held bytes before Full
    std::size_t open_files = 32;   // further held files are closed at once and flushed by a sync of their file system
    std::size_t syncfs_from = 8;   // a group this large is flushed by one sync of each file system
    std::size_t threads = 4;       // files flushed side by side in a smaller group
    std::size_t open_folders = 64;  // held files made in open folders (a walk's) keep this many folders open at most
  };

  explicit BatchCommit(const std::atomic<bool>* stop = nullptr);
  BatchCommit(const std::atomic<bool>* stop, const Limits& limits);
  BatchCommit(const BatchCommit&) = delete;
  BatchCommit& operator=(const BatchCommit&) = delete;
  ~BatchCommit();

  // Called once a file of the batch is created, before it is written: the
  // flush then hears of every write-back error on its file system. The
  // file's device, when it could be told.
  std::optional<dev_t> Watch(int fd);
  // Takes a file written whole, to be placed at the next Place; `device`
  // as Watch told it, when it did.
  void Add(PendingFile file, Replace replace, std::optional<dev_t> device = std::nullopt);
  std::size_t held() const { return held_.size(); }
  // Enough is held: time to Place.
  bool Full() const;
  // Flushes, renames and syncs the folders of every held file. One result
  // per file, in the order they were added.
  [[nodiscard]] std::vector<PendingResult> Place();
  // The system's error number of each file of the last Place (0 where it
  // was placed, or where none was told), in the same order.
  const std::vector<int>& errors() const { return errors_; }
  // Removes every held file.
  void Discard();

  // Told at each stage of Place (tests only).
  std::function<void(BatchStage stage, std::size_t renamed)> on_stage;

 private:
  struct Held {
    PendingFile file;
    Replace replace;
    dev_t device;
    PendingResult result;
    int error;  // the system's reason when result is a failure
  };
  bool StopAsked() const { return stop_ != nullptr && stop_->load(std::memory_order_acquire); }
  void Tell(BatchStage stage, std::size_t renamed) const {
    if (on_stage) on_stage(stage, renamed);
  }
  void WatchDevice(int fd, dev_t device);
  void FlushGroup();
  void SyncFileSystems();
  void FlushSideBySide();
  std::size_t RenameAll();
  void StopRest(std::size_t from);

  const std::atomic<bool>* stop_;
  const Limits limits_;
  std::vector<Held> held_;
  std::vector<int> errors_;
  std::int64_t held_bytes_ = 0;
  std::size_t held_open_ = 0;
  // The open folders the held files were made in.
  std::set<const UniqueFd*> held_folders_;
  // One descriptor on each file system written, opened before its first
  // write, to sync it and hear of its errors.
  std::map<dev_t, int> file_systems_;
};

}  // namespace vexo
