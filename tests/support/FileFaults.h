// Faults and leftovers of file writing, shared by the suites that write
// outputs: a lowered file size limit that makes writes come back short as on
// a full disk, and a count of temporary files left behind.
#pragma once

#include <dirent.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <string_view>

namespace vexo::test {

// Lowers the largest file this process may write, so that writes come back
// short as on a full disk; SIGXFSZ is ignored meanwhile so they fail instead.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
  bool ok_ = false;
};

// Files left under a temporary ".incomplete-" name in `folder`.
inline int IncompleteFiles(const std::string& folder) {
  int count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir)) {
      if (std::string_view(e->d_name).find(".incomplete-") != std::string_view::npos) ++count;
    }
    closedir(dir);
  }
  return count;
}

}  // namespace vexo::test
