// Files dropped on a window, or chosen in it, as one run on the window's
// worker: the DropRun checks each file on the window's thread, the worker
// runs their jobs a few ahead of the checks (no file waits for a tick), and
// one bar follows them all. Both windows drive their runs through this.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DropRun.h"
#include "app/ProgramState.h"
#include "app/WorkerThread.h"
#include "base/UserPrompt.h"

namespace vexo {

class WindowBatch {
 public:
  // `worker` must outlive the batch, or StopFeeding be called first.
  WindowBatch(ProgramState& state, UserPrompt& prompt, WorkerThread& worker);
  WindowBatch(const WindowBatch&) = delete;
  WindowBatch& operator=(const WindowBatch&) = delete;
  ~WindowBatch();

  // Looks at the files and folders (for the bar) and opens the worker's
  // batch; Feed then hands the first files on.
  void Start(const std::vector<std::string>& paths, DropOptions options = {});
  // A job of the run has ended (its final report): the bar moves on and
  // more files are handed on.
  void OnJobEnded();
  // Hands files on while fewer than a few wait to start; once none is
  // left, asks the worker to end its batch.
  void Feed();

  // The worker's reports of jobs whose files are placed, in the order they
  // ran: each becomes the state's last job. Once the worker's batch has
  // ended, `ended` is set and `summary` holds the run's summary.
  struct Taken {
    bool ended = false;
    std::optional<std::string> last_status;  // of the last report taken
    std::string summary;
  };
  Taken TakeReports();

  // Cancel or Stop: nothing more is handed on and the running job stops;
  // the worker's batch then ends with what was done.
  void Stop();
  // Quit or a signal: nothing more is handed on, and the worker, which
  // the window is about to stop, is no longer used.
  void StopFeeding();

  // The bar: share done of the whole run, and its line of files, bytes,
  // speed and time left. `report` is the state's report of the running job.
  int Percent(const JobReport& report, bool job_running) const;
  std::string ProgressText(const JobReport& report, bool job_running) const;
  std::size_t files() const { return files_; }
  // Since the start.
  double Seconds() const;
  std::size_t files_done() const { return files_done_; }

 private:
  std::int64_t BytesDone(const JobReport& report, bool job_running) const;

  ProgramState& state_;
  WorkerThread* worker_;  // null once StopFeeding was called
  std::unique_ptr<DropRun> run_;
  bool ending_ = false;  // every file had its turn; the rest is being placed
  std::size_t files_ = 0;
  std::size_t files_done_ = 0;    // jobs ended
  std::int64_t bytes_total_ = 0;  // as measured at the start
  std::int64_t bytes_done_ = 0;   // by the jobs ended
  std::chrono::steady_clock::time_point started_;
};

}  // namespace vexo
