#include "container/FileJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>

#include "cipher/Rijndael.h"
#include "container/FileHeader.h"
#include "core/FileHelpers.h"
#include "core/RequestCycle.h"

namespace vexo {

namespace {

constexpr std::size_t kBlock = 32;
constexpr int kBits = 256;
constexpr std::int64_t kProgressStep = 10000;
constexpr std::size_t kHeaderCapacity = 5000;
constexpr std::size_t kKeyLength = 64;
constexpr std::int32_t kMinHeaderLength = 25;

// Fixed header texts of an encrypted file.
constexpr std::string_view kHeaderCrc = "777";
constexpr std::string_view kHeaderUser = "user";
constexpr std::string_view kHeaderOrg = "org";
constexpr std::string_view kHeaderUserData = "userdata";
constexpr std::string_view kHeaderZone = "zone";

// Status lines of the job.
constexpr std::string_view kProgressPrefix = "Bytes Processed = ";
constexpr std::string_view kEncryptDonePrefix = "Encryption Completed.  Bytes Processed = ";
constexpr std::string_view kDecryptDonePrefix = "Decryption Completed.   Bytes Processed = ";

// Where a failure message takes its path from.
enum class PathUse {
  kNone,              // no message box at all
  kOriginalInText,    // text + ORIGINAL path
  kResultingInText,   // text + RESULTING path
  kResultingCaption,  // the text as is, the RESULTING path as caption
  kSameFile,          // the same-file message
};

enum class Failure {
  kHeaderOpen,
  kHeaderShort,
  kOpenOriginal,
  kOpenResulting,
  kRead,
  kDamaged,
  kEndedEarly,
  kWriteBadHandle,
  kWriteOther,
  kWrongKey,
  kSameFile,
  kStopped,
};

struct FailureMessage {
  Failure failure;
  JobResult result;
  std::string_view text;
  std::string_view caption;
  PathUse path;
};

// Every message box a job can leave for OnJobDone.
constexpr std::array<FailureMessage, 12> kFailureMessages{{
    {Failure::kHeaderOpen, kJobHeaderWriteFailed, "Can't Open File. File Or Directory May Not Exist.", "",
     PathUse::kResultingCaption},
    {Failure::kHeaderShort, kJobHeaderWriteFailed, "Problem Writing To File.", "", PathUse::kResultingCaption},
    {Failure::kOpenOriginal, kJobOpenOriginalFailed, "Can't Open File: ", "Problem Opening ORIGINAL File",
     PathUse::kOriginalInText},
    {Failure::kOpenResulting, kJobOpenResultingFailed, "Can't Open File: ", "Problem Opening RESULTING File",
     PathUse::kResultingInText},
    {Failure::kRead, kJobReadFailed, "Can't Read File: ", "Problem Reading ORIGINAL File", PathUse::kOriginalInText},
    {Failure::kDamaged, kJobDamaged, "ORIGINAL File: ", "File Appears Damaged, Not Correct Length.",
     PathUse::kOriginalInText},
    {Failure::kEndedEarly, kJobEndedEarly, "", "", PathUse::kNone},
    {Failure::kWriteBadHandle, kJobWriteFailed, "File Handle Invalid or File Not Open For Writing: ",
     "Problem Writing RESULTING File", PathUse::kResultingInText},
    {Failure::kWriteOther, kJobWriteFailed, "Insufficient Disk Space For Writing: ", "Problem Writing RESULTING File",
     PathUse::kResultingInText},
    {Failure::kWrongKey, kJobWrongKey, "The Key In Force Does Not Fit This File: ", "Wrong Key",
     PathUse::kOriginalInText},
    {Failure::kSameFile, kJobSameFile, "", kSameFileCaption, PathUse::kSameFile},
    {Failure::kStopped, kJobStopped, "", "", PathUse::kNone},
}};

const FailureMessage& MessageFor(Failure f) {
  for (const auto& m : kFailureMessages) {
    if (m.failure == f) return m;
  }
  return kFailureMessages.back();
}

struct CipherKeys {
  RijndaelRoundKeys a{};
  RijndaelRoundKeys b{};
};

void ExpandKeys(std::string_view key_text, CipherKeys& keys) {
  std::array<std::uint8_t, kKeyLength> bytes;
  bytes.fill('0');
  std::copy_n(key_text.begin(), std::min(key_text.size(), bytes.size()), bytes.begin());
  RijndaelState key{};
  RijndaelLoadState(std::span<const std::uint8_t, kBlock>(bytes.data(), kBlock), key);
  RijndaelKeySchedule(key, kBits, kBits, keys.a);
  RijndaelLoadState(std::span<const std::uint8_t, kBlock>(bytes.data() + kBlock, kBlock), key);
  RijndaelKeySchedule(key, kBits, kBits, keys.b);
}

using Block = std::array<std::uint8_t, kBlock>;

void EncipherBlock(Block& block, const CipherKeys& keys) {
  RijndaelState s{};
  RijndaelLoadState(block, s);
  RijndaelEncryptBlock(s, kBits, kBits, keys.a);
  RijndaelEncryptBlock(s, kBits, kBits, keys.b);
  RijndaelStoreState(s, block);
}

void DecipherBlock(Block& block, const CipherKeys& keys) {
  RijndaelState s{};
  RijndaelLoadState(block, s);
  RijndaelDecryptBlock(s, kBits, kBits, keys.b);
  RijndaelDecryptBlock(s, kBits, kBits, keys.a);
  RijndaelStoreState(s, block);
}

// The state of one job run: its counters, its outcome and its reports.
class JobRun {
 public:
  JobRun(const JobInput& input, ProgramState& state, JobListener& listener, const std::atomic<bool>* stop)
      : input_(input), state_(state), listener_(listener), stop_(stop) {
    state_.SetJobMessage("", "");
  }

  bool StopAsked() const { return stop_ != nullptr && stop_->load(std::memory_order_acquire); }

  JobResult Fail(Failure f) {
    const FailureMessage& m = MessageFor(f);
    result_ = m.result;
    switch (m.path) {
      case PathUse::kNone:
        break;
      case PathUse::kOriginalInText:
        state_.SetJobMessage(std::string(m.text) + input_.original_path, m.caption);
        break;
      case PathUse::kResultingInText:
        state_.SetJobMessage(std::string(m.text) + input_.resulting_path, m.caption);
        break;
      case PathUse::kResultingCaption:
        state_.SetJobMessage(m.text, input_.resulting_path);
        break;
      case PathUse::kSameFile:
        state_.SetJobMessage(SameFileText(input_.original_path, input_.resulting_path), m.caption);
        break;
    }
    return result_;
  }

  // A write of `count` bytes came back short; errno tells which message.
  JobResult FailWrite() { return Fail(errno == EBADF ? Failure::kWriteBadHandle : Failure::kWriteOther); }

  // Bytes read are counted as they come; progress is reported only once
  // the block is written, after every further 10,000 bytes.
  void Add(long n) {
    total_ += n;
    since_report_ += n;
  }
  void ReportProgress() {
    if (since_report_ > kProgressStep) {
      since_report_ = 0;
      state_.SetStatus(std::string(kProgressPrefix) + std::to_string(total_));
      listener_.OnJobReport();
    }
  }

  // The end step: outcome line, job_running cleared, final report.
  JobResult Finish(std::string_view done_prefix, std::string_view not_completed) {
    if (result_ == kJobOk) {
      state_.SetStatus(std::string(done_prefix) + std::to_string(total_));
    } else {
      state_.SetStatus(not_completed);
    }
    state_.job_running.store(false, std::memory_order_release);
    listener_.OnJobReport();
    return result_;
  }

 private:
  const JobInput& input_;
  ProgramState& state_;
  JobListener& listener_;
  const std::atomic<bool>* stop_;
  std::int64_t total_ = 0;
  std::int64_t since_report_ = 0;
  JobResult result_ = kJobOk;
};

// The encrypt job up to its end step; files close when it returns.
void EncryptBody(const JobInput& in, JobRun& run, const Clock& clock) {
  CipherKeys keys;
  ExpandKeys(in.key_text, keys);
  const int pad = PadLengthFor(in.original_length);
  const LocalTime now = clock.Now();
  const std::string date = FormatDate(now);
  const std::string time = FormatTime(now);

  // Appending the header to the ORIGINAL itself would damage it.
  if (IsSameFile(in.original_path, in.resulting_path)) {
    run.Fail(Failure::kSameFile);
    return;
  }

  HeaderFields fields;
  fields.crc = kHeaderCrc;
  fields.version = kVersionText;
  fields.type = kVexoType;
  fields.pad_length = pad;
  fields.nickname = in.nickname;
  fields.name = in.original_name;
  fields.length = in.original_length;
  fields.user = kHeaderUser;
  fields.org = kHeaderOrg;
  fields.user_data = kHeaderUserData;
  fields.date = date;
  fields.time = time;
  fields.zone = kHeaderZone;
  const std::string header = BuildFileHeader(fields, kHeaderCapacity);
  const int rc = AppendBytes(
      in.resulting_path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(header.data()),
                                                      header.size()));
  if (rc == kAppendCannotOpen) {
    run.Fail(Failure::kHeaderOpen);
    return;
  }
  if (rc < 0) {
    run.Fail(Failure::kHeaderShort);
    return;
  }

  UniqueFd original = OpenPath(in.original_path, O_RDONLY);
  if (!original.valid()) {
    run.Fail(Failure::kOpenOriginal);
    return;
  }
  UniqueFd resulting = OpenPath(in.resulting_path, O_WRONLY | O_APPEND | O_CREAT);
  if (!resulting.valid()) {
    run.Fail(Failure::kOpenResulting);
    return;
  }

  Block block{};
  for (;;) {
    if (run.StopAsked()) {
      run.Fail(Failure::kStopped);
      return;
    }
    const long n = ReadFull(original.get(), block.data(), kBlock);
    if (n < 0) {
      run.Fail(Failure::kRead);
      return;
    }
    if (n == 0) break;
    run.Add(n);
    std::fill(block.begin() + n, block.end(), std::uint8_t{0});
    EncipherBlock(block, keys);
    errno = 0;
    if (WriteAll(resulting.get(), block.data(), kBlock) != kBlock) {
      run.FailWrite();
      return;
    }
    run.ReportProgress();
  }
}

void DecryptBody(const JobInput& in, JobRun& run) {
  CipherKeys keys;
  ExpandKeys(in.key_text, keys);

  UniqueFd original = OpenPath(in.original_path, O_RDONLY);
  if (!original.valid()) {
    run.Fail(Failure::kOpenOriginal);
    return;
  }
  struct stat original_stat {};
  if (fstat(original.get(), &original_stat) != 0) {
    run.Fail(Failure::kRead);
    return;
  }
  const std::int64_t size = original_stat.st_size;
  const std::int64_t header_length = in.header_length;
  const int pad = in.pad_length;

  // Nothing in a header is checked before the job; impossible values end it
  // here, before RESULTING exists.
  if (header_length < kMinHeaderLength || header_length > size || pad < 0 || pad > static_cast<int>(kBlock)) {
    run.Fail(Failure::kDamaged);
    return;
  }
  const std::int64_t payload = size - header_length;
  const std::int64_t blocks = payload / static_cast<std::int64_t>(kBlock);

  // The last block's fill bytes decipher to zero bytes under the right keys.
  // Checking them first keeps a wrong key from writing a file of noise.
  Block block{};
  if (payload % static_cast<std::int64_t>(kBlock) == 0 && blocks > 0 && pad > 0 && pad < static_cast<int>(kBlock)) {
    const off_t last = static_cast<off_t>(size - static_cast<std::int64_t>(kBlock));
    if (pread(original.get(), block.data(), kBlock, last) != static_cast<ssize_t>(kBlock)) {
      run.Fail(Failure::kRead);
      return;
    }
    DecipherBlock(block, keys);
    const bool fill_is_zero = std::all_of(block.end() - pad, block.end(), [](std::uint8_t b) { return b == 0; });
    if (!fill_is_zero) {
      run.Fail(Failure::kWrongKey);
      return;
    }
  }

  // Opening RESULTING truncates it: never when it is the ORIGINAL.
  struct stat resulting_stat {};
  if (in.original_path == in.resulting_path ||
      (stat(in.resulting_path.c_str(), &resulting_stat) == 0 && resulting_stat.st_dev == original_stat.st_dev &&
       resulting_stat.st_ino == original_stat.st_ino)) {
    run.Fail(Failure::kSameFile);
    return;
  }

  if (lseek(original.get(), static_cast<off_t>(header_length), SEEK_SET) < 0) {
    run.Fail(Failure::kRead);
    return;
  }
  UniqueFd resulting = OpenPath(in.resulting_path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!resulting.valid()) {
    run.Fail(Failure::kOpenResulting);
    return;
  }

  std::int64_t position = header_length;
  std::int64_t done = 0;
  while (position < size) {
    if (run.StopAsked()) {
      run.Fail(Failure::kStopped);
      return;
    }
    const long n = ReadFull(original.get(), block.data(), kBlock);
    if (n < 0) {
      run.Fail(Failure::kRead);
      return;
    }
    if (n == 0) {
      run.Fail(Failure::kEndedEarly);
      return;
    }
    run.Add(n);
    position += n;
    if (n < static_cast<long>(kBlock)) {
      run.Fail(Failure::kDamaged);
      return;
    }
    DecipherBlock(block, keys);
    ++done;
    // pad is 0..32 here, so the count is never negative nor over a block.
    const std::size_t count = done < blocks ? kBlock : kBlock - static_cast<std::size_t>(pad);
    errno = 0;
    if (WriteAll(resulting.get(), block.data(), count) != count) {
      run.FailWrite();
      return;
    }
    run.ReportProgress();
  }
}

}  // namespace

JobInput CopyJobInput(const ProgramState& state) { return state.TakeJobInput(); }

int PadLengthFor(std::int64_t n) {
  if (n <= 0) return static_cast<int>(kBlock);
  const int rest = static_cast<int>(n % static_cast<std::int64_t>(kBlock));
  return rest == 0 ? 0 : static_cast<int>(kBlock) - rest;
}

JobResult RunEncryptJob(const JobInput& input, ProgramState& state, JobListener& listener, const Clock& clock,
                        const std::atomic<bool>* stop) {
  JobRun run(input, state, listener, stop);
  EncryptBody(input, run, clock);
  return run.Finish(kEncryptDonePrefix, kEncryptNotCompletedStatus);
}

JobResult RunDecryptJob(const JobInput& input, ProgramState& state, JobListener& listener,
                        const std::atomic<bool>* stop) {
  JobRun run(input, state, listener, stop);
  DecryptBody(input, run);
  return run.Finish(kDecryptDonePrefix, kDecryptNotCompletedStatus);
}

// ---------------------------------------------------------------------------

WorkerThread::WorkerThread(ProgramState& state, JobListener& listener, const Clock& clock,
                           std::chrono::milliseconds poll_interval)
    : state_(state), listener_(listener), clock_(clock), poll_interval_(poll_interval) {
  thread_ = std::thread([this] { Run(); });
}

WorkerThread::~WorkerThread() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

void WorkerThread::Wake() {
  {
    std::lock_guard lock(mutex_);
    wake_requested_ = true;
  }
  wake_.notify_all();
}

void WorkerThread::Stop() {
  stop_job_.store(true, std::memory_order_release);
  {
    std::lock_guard lock(mutex_);
    stop_requested_ = true;
  }
  wake_.notify_all();
}

bool WorkerThread::WaitForPoll() {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, poll_interval_, [this] { return stop_requested_ || wake_requested_; });
  wake_requested_ = false;
  return !stop_requested_;
}

void WorkerThread::TakeAndRun(std::int32_t code) {
  // job_running goes up before job_code comes down, so a request never sees
  // both clear while a job is being taken.
  state_.job_running.store(true, std::memory_order_seq_cst);
  code = state_.job_code.exchange(0, std::memory_order_acq_rel);
  const JobInput input = CopyJobInput(state_);
  if (code == 1) {
    RunEncryptJob(input, state_, listener_, clock_, &stop_job_);
  } else if (code == 2) {
    RunDecryptJob(input, state_, listener_, &stop_job_);
  } else {
    state_.job_running.store(false, std::memory_order_release);
  }
}

void WorkerThread::Run() {
  for (;;) {
    if (stop_job_.load(std::memory_order_acquire)) return;
    const std::int32_t code = state_.job_code.load(std::memory_order_acquire);
    if (code == 1 || code == 2) {
      TakeAndRun(code);
      continue;  // a job raised meanwhile starts without a pause
    }
    if (!WaitForPoll()) return;
  }
}

}  // namespace vexo
