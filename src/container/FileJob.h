// The file job: encrypting an ORIGINAL file into a RESULTING .vxo file and
// back, on the worker thread, and the worker thread itself.
//
// An encrypted file is the scrambled FileHeader (L bytes) followed by the
// ORIGINAL bytes in 32-byte blocks, the last block filled with zero bytes,
// each block enciphered with Rijndael-256/256 under key A and then key B
// (characters 1-32 and 33-64 of the job's key text).
//
// The job reads and writes in chunks of whole blocks (one buffer, whatever
// the file's size) and writes RESULTING under a temporary name beside it,
// renamed into place only when the file is whole: a job that fails or is
// stopped leaves no output and any earlier file of that name as it was.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "cipher/BulkCipher.h"
#include "core/ProgramState.h"
#include "core/TextHelpers.h"

namespace vexo {

// Told once per report of the job: progress (see JobIo) and once when the
// job has ended. The status line and the job's message are in
// ProgramState by then (TakeReportCopy). Called on the worker thread: the GUI
// turns it into a queued call of OnJobDone on the UI thread; tests collect
// the reports.
class JobListener {
 public:
  virtual ~JobListener() = default;
  virtual void OnJobReport() = 0;
};

// The inputs of the job that job_code announced (JobInput, ProgramState.h),
// as the request cycle handed them over. Only after job_code was seen.
JobInput CopyJobInput(const ProgramState& state);

// How a job ended. The user learns it from the status line and the job
// message; the code is for callers that need no text.
enum JobResult : int {
  kJobOk = 0,
  kJobHeaderWriteFailed = -1,  // RESULTING could not be created or took the header short
  kJobOpenOriginalFailed = -2,
  kJobOpenResultingFailed = -3,
  kJobReadFailed = -4,
  kJobDamaged = -5,       // header values or payload length impossible
  kJobEndedEarly = -6,    // the ORIGINAL ended before its measured length
  kJobWriteFailed = -7,
  kJobWrongKey = -8,      // the last block's fill bytes are not zero
  kJobSameFile = -9,      // RESULTING names the ORIGINAL file
  kJobStopped = -10,      // stop asked for between chunks
  kJobOriginalChanged = -11,  // the ORIGINAL's length is not the one measured at the request
  kJobResultingExists = -12,  // a file took RESULTING's name meanwhile; it was kept
};

// How a job reads, enciphers and reports.
struct JobIo {
  std::size_t chunk_bytes;  // a multiple of 32
  CipherEngine engine;
  // Progress goes out after every further 10,000 bytes; after the first
  // report, not sooner than this after the last one.
  std::chrono::milliseconds min_report_interval;
};
// The reference form: 32 bytes a read and a write, the byte-wise cipher,
// a report after every further 10,000 bytes. The proof of the bulk form.
JobIo ReferenceJobIo();
// What the program runs: 1 MiB chunks, the active engine, at most about ten
// reports a second.
JobIo BulkJobIo();

// Pad length of an encrypted file of n bytes: 32 for an empty file, 0 for a
// positive multiple of 32, else 32 - n mod 32.
int PadLengthFor(std::int64_t n);

// The two jobs. They report only through state.SetStatus / SetJobMessage and
// `listener`: the job message is emptied at the start, progress lines
// "Bytes Processed = %ld" follow (see JobIo), and the outcome line comes
// last. `stop`, when given, is looked at between chunks. Every descriptor
// opened is closed on every path and the ORIGINAL file is only ever read.
//
// Encrypt reads exactly input.original_length bytes: a file of another
// length (it changed since the request) fails. Decrypt needs a payload of
// exactly the blocks that the header's orig_file_length (input.original_length)
// and pad length describe, and the last block's fill bytes to decipher to
// zero bytes; otherwise it fails before RESULTING exists. An existing
// RESULTING is replaced, at the end and only by a whole file, when
// input.replace_existing says the user agreed. Decrypted files are owner-only.
JobResult RunEncryptJob(const JobInput& input, ProgramState& state, JobListener& listener, const Clock& clock,
                        const std::atomic<bool>* stop = nullptr, const JobIo& io = BulkJobIo());
JobResult RunDecryptJob(const JobInput& input, ProgramState& state, JobListener& listener,
                        const std::atomic<bool>* stop = nullptr, const JobIo& io = BulkJobIo());

// The worker: polls state.job_code (acquire) every poll interval; when it is
// 1 or 2 it sets job_running, takes the job (job_code back to 0), copies its
// inputs and runs it, then clears job_running before the final report.
// Stop() ends the wait at once and stops a running job at its next chunk
// (no RESULTING file is left, the status says NOT Completed, and its final report still comes, from the worker thread while
// the destructor joins it). The destructor stops and joins. state, listener
// and clock must outlive it. The thread runs at the default priority.
class WorkerThread {
 public:
  static constexpr std::chrono::milliseconds kPollInterval{500};

  WorkerThread(ProgramState& state, JobListener& listener, const Clock& clock,
               std::chrono::milliseconds poll_interval = kPollInterval);
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread();

  // Looks at job_code now rather than at the end of the current wait.
  void Wake();
  // Asks the thread to end; returns without waiting for it.
  void Stop();

 private:
  void Run();
  bool WaitForPoll();  // false once stopping
  void TakeAndRun(std::int32_t code);

  ProgramState& state_;
  JobListener& listener_;
  const Clock& clock_;
  const std::chrono::milliseconds poll_interval_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_requested_ = false;  // under mutex_
  bool wake_requested_ = false;  // under mutex_
  std::atomic<bool> stop_job_{false};

  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace vexo
