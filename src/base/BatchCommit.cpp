/*
 * Holds files already written under temporary names and makes them durable as one group. Add
 * records each file with its device and keeps one duplicated descriptor per file system. Once
 * limits_.open_files files are held open, a further file on a watched file system is closed at
 * once. Place flushes the group through FlushGroup, renames each file with RenameAll, then syncs
 * each folder once, checking the stop flag before the flush and before each rename. Place and
 * Discard both reset every held counter, so the batch can be reused; the destructor discards and
 * then closes the file-system descriptors.
 */
#include "base/BatchCommit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <thread>

namespace vexo {

BatchCommit::BatchCommit(const std::atomic<bool>* stop) : BatchCommit(stop, Limits{}) {}

BatchCommit::BatchCommit(const std::atomic<bool>* stop, const Limits& limits) : stop_(stop), limits_(limits) {}

BatchCommit::~BatchCommit() {
  Discard();
  // The per-file-system descriptors are closed only here, so they stay open across every Place.
  for (const auto& [device, fd] : file_systems_) close(fd);
}

std::optional<dev_t> BatchCommit::Watch(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return std::nullopt;
  WatchDevice(fd, st.st_dev);
  return st.st_dev;
}

void BatchCommit::WatchDevice(int fd, dev_t device) {
  // One descriptor per device: a later file on the same file system reuses the first copy. If
  // fcntl fails, the device stays unwatched and its files are flushed one by one.
  if (file_systems_.count(device) != 0) return;
  // A copy of the new file's own descriptor: it has seen the file system
  // since before the first write.
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy >= 0) file_systems_.emplace(device, copy);
}

void BatchCommit::Add(PendingFile file, Replace replace, std::optional<dev_t> device) {
  if (!device && file.fd() >= 0) {
    struct stat st {};
    if (fstat(file.fd(), &st) == 0) device = st.st_dev;
  }
  // A file with no device or no descriptor is marked kFlushFailed and removed at once; its
  // recorded device of 0 is never looked up, because later steps skip results that are not kOk.
  const bool known = device.has_value() && file.fd() >= 0;
  if (known) WatchDevice(file.fd(), *device);
  // Bytes are counted even for a file refused just below, so such a file still moves the batch
  // toward Full.
  held_bytes_ += file.written();
  if (file.folder()) held_folders_.insert(file.folder().get());
  held_.push_back(Held{std::move(file), replace, known ? *device : dev_t{0},
                       known ? PendingResult::kOk : PendingResult::kFlushFailed, 0});
  Held& h = held_.back();
  if (h.result != PendingResult::kOk) {
    h.file.Discard();
  } else if (held_open_ >= limits_.open_files && file_systems_.count(h.device) != 0) {
    // Descriptors are few: past the first files of a group each is closed
    // now and flushed with its whole file system.
    h.result = h.file.Close();
  } else {
    ++held_open_;
  }
}

bool BatchCommit::Full() const {
  // Any one limit is enough; with the defaults that is 1024 files, 268435456 bytes, or 64 distinct
  // open folders.
  return held_.size() >= limits_.files || held_bytes_ >= limits_.bytes || held_folders_.size() >= limits_.open_folders;
}

void BatchCommit::SyncFileSystems() {
  // A file whose file system has no descriptor here is flushed alone.
  for (Held& h : held_) {
    if (h.result != PendingResult::kOk) continue;
    // errno is taken right after the failing call, before later calls can overwrite it.
    h.result = file_systems_.count(h.device) != 0 ? h.file.Close() : h.file.Flush();
    if (h.result != PendingResult::kOk) h.error = errno;
  }
  std::map<dev_t, int> failed;
  for (const auto& [device, fd] : file_systems_) {
    // A failed syncfs fails every file on that device, including those whose Close succeeded, so
    // no name is given to data that was not confirmed on disk.
    if (syncfs(fd) != 0) failed.emplace(device, errno);
  }
  for (Held& h : held_) {
    if (h.result == PendingResult::kOk && failed.count(h.device) != 0) {
      h.file.Discard();
      h.result = PendingResult::kFlushFailed;
      h.error = failed[h.device];
    }
  }
}

void BatchCommit::FlushSideBySide() {
  // With threads = 4 and 3 held files, 3 threads run; with 0 held, max gives 1. File i goes to
  // thread i mod threads, so each entry is written by one thread only and no lock is needed.
  const std::size_t threads = std::max<std::size_t>(1, std::min(limits_.threads, held_.size()));
  auto flush_share = [this, threads](std::size_t first) {
    for (std::size_t i = first; i < held_.size(); i += threads) {
      if (held_[i].result != PendingResult::kOk) continue;
      held_[i].result = held_[i].file.Flush();
      if (held_[i].result != PendingResult::kOk) held_[i].error = errno;
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(flush_share, t);
  flush_share(0);
  for (std::thread& t : pool) t.join();
}

void BatchCommit::FlushGroup() {
  // A closed file can only be flushed with its file system.
  const bool any_closed = std::any_of(held_.begin(), held_.end(),
                                      [](const Held& h) { return h.result == PendingResult::kOk && h.file.fd() < 0; });
  // With the defaults, 8 or more held files, or any file already closed, means a syncfs of each
  // file system; 7 open files are flushed side by side.
  if (any_closed || held_.size() >= limits_.syncfs_from)
    SyncFileSystems();
  else
    FlushSideBySide();
}

void BatchCommit::StopRest(std::size_t from) {
  for (std::size_t i = from; i < held_.size(); ++i) {
    held_[i].file.Discard();
    if (held_[i].result == PendingResult::kOk) held_[i].result = PendingResult::kStopped;
  }
}

std::size_t BatchCommit::RenameAll() {
  std::size_t renamed = 0;
  for (std::size_t i = 0; i < held_.size(); ++i) {
    if (StopAsked()) {
      // Files that failed earlier keep their result; only kOk ones become kStopped.
      StopRest(i);
      break;
    }
    Held& h = held_[i];
    if (h.result != PendingResult::kOk) continue;
    // The count given is how many files were renamed before this one.
    Tell(BatchStage::kRenaming, renamed);
    h.result = h.file.Place(h.replace);
    if (h.result == PendingResult::kOk)
      ++renamed;
    else
      h.error = errno;
  }
  return renamed;
}

std::vector<PendingResult> BatchCommit::Place() {
  if (StopAsked()) {
    StopRest(0);
  } else if (!held_.empty()) {
    Tell(BatchStage::kFlushing, 0);
    FlushGroup();
    const std::size_t renamed = RenameAll();
    Tell(BatchStage::kSyncing, renamed);
    // Each folder once: by path, or through the folder a file was made in.
    std::set<std::string> folders;
    std::set<const UniqueFd*> open_folders;
    for (const Held& h : held_) {
      if (h.result != PendingResult::kOk) continue;
      if (h.file.folder()) {
        // Folders are compared by the address of their UniqueFd, so each open folder is synced
        // once.
        if (open_folders.insert(h.file.folder().get()).second) h.file.SyncItsFolder();
      } else {
        folders.insert(FolderOfPath(h.file.final_path()));
      }
    }
    for (const std::string& folder : folders) SyncFolder(folder);
  }
  std::vector<PendingResult> results;
  results.reserve(held_.size());
  // errors_ is rebuilt on each Place, with 0 for every placed file.
  errors_.clear();
  for (const Held& h : held_) {
    results.push_back(h.result);
    errors_.push_back(h.result == PendingResult::kOk ? 0 : h.error);
  }
  held_.clear();
  held_bytes_ = 0;
  held_open_ = 0;
  held_folders_.clear();
  return results;
}

void BatchCommit::Discard() {
  for (Held& h : held_) h.file.Discard();
  held_.clear();
  held_bytes_ = 0;
  held_open_ = 0;
  held_folders_.clear();
}

}  // namespace vexo
