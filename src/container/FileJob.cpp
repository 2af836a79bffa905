#include "container/FileJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>

#include <vector>

#include "container/FileHeader.h"
#include "base/BatchCommit.h"
#include "base/FileHelpers.h"
#include "base/PendingFile.h"

namespace vexo {

namespace {

constexpr std::size_t kBlock = 32;
constexpr std::int64_t kProgressStep = 10000;
constexpr std::size_t kHeaderCapacity = 5000;
constexpr std::size_t kKeyLength = 64;
constexpr std::int32_t kMinHeaderLength = 25;
constexpr std::size_t kBulkChunk = std::size_t{1} << 20;
constexpr std::chrono::milliseconds kBulkReportInterval{100};

// Fixed header texts of an encrypted file.
constexpr std::string_view kHeaderCrc = "777";
constexpr std::string_view kHeaderUser = "user";
constexpr std::string_view kHeaderOrg = "org";
constexpr std::string_view kHeaderUserData = "userdata";
constexpr std::string_view kHeaderZone = "zone";

// The job's key text as key A (characters 1-32) and key B (33-64), filled
// with '0'; wiped when the job is done with it.
class JobKeyBytes {
 public:
  explicit JobKeyBytes(std::string_view key_text) {
    bytes_.fill('0');
    std::copy_n(key_text.begin(), std::min(key_text.size(), bytes_.size()), bytes_.begin());
  }
  ~JobKeyBytes() { WipeBytes(bytes_.data(), bytes_.size()); }
  JobKeyBytes(const JobKeyBytes&) = delete;
  JobKeyBytes& operator=(const JobKeyBytes&) = delete;
  std::span<const std::uint8_t, kBlock> a() const { return std::span<const std::uint8_t, kBlock>(bytes_.data(), kBlock); }
  std::span<const std::uint8_t, kBlock> b() const {
    return std::span<const std::uint8_t, kBlock>(bytes_.data() + kBlock, kBlock);
  }

 private:
  std::array<std::uint8_t, kKeyLength> bytes_;
};

// The state of one job run: its counters, its outcome and its reports.
class JobRun {
 public:
  JobRun(JobListener& listener, const std::atomic<bool>* stop, const JobIo& io)
      : listener_(listener), stop_(stop), io_(io) {}

  const JobIo& io() const { return io_; }
  bool StopAsked() const { return stop_ != nullptr && stop_->load(std::memory_order_acquire); }
  void SetTotal(std::int64_t total) { total_ = total; }

  void Fail(JobFailure failure) { outcome_.failure = failure; }
  // The output could not be created; errno tells why.
  void FailOpen(JobFailure failure) {
    outcome_.system_error = errno;
    Fail(failure);
  }
  void NoteLeftovers(const std::vector<std::string>& names) { outcome_.leftovers = names; }
  // A write came back short; errno tells which.
  // A write or flush failed; errno tells which, and why.
  void FailWrite() { FailWriting(errno == EBADF ? JobFailure::kWriteBadHandle : JobFailure::kWriteOther); }
  void FailWriting(JobFailure failure) {
    outcome_.system_error = errno;
    Fail(failure);
  }
  void FailCommit(PendingResult pending_result) {
    if (pending_result == PendingResult::kFlushFailed)
      FailWrite();
    else
      FailWriting(PlacingFailure(pending_result));
  }
  void HeldByBatch() { outcome_.held_by_batch = true; }

  // Bytes read are counted as they come; progress is reported only once
  // they are written, after every further 10,000 bytes.
  void Add(std::int64_t n) {
    outcome_.bytes_done += n;
    since_report_ += n;
  }
  std::int64_t done() const { return outcome_.bytes_done; }
  void ReportProgress() {
    if (since_report_ <= kProgressStep) return;
    // The first report comes at once; later ones are spaced out.
    const auto now = std::chrono::steady_clock::now();
    if (reported_ && now - last_report_ < io_.min_report_interval) return;
    reported_ = true;
    last_report_ = now;
    since_report_ = 0;
    listener_.OnJobProgress(outcome_.bytes_done, total_);
  }

  const JobOutcome& outcome() const { return outcome_; }

 private:
  JobListener& listener_;
  const std::atomic<bool>* stop_;
  const JobIo& io_;
  JobOutcome outcome_;
  std::int64_t total_ = 0;
  std::int64_t since_report_ = 0;
  std::chrono::steady_clock::time_point last_report_;
  bool reported_ = false;
};

// Opens the ORIGINAL for reading (a FIFO never blocks the open) and measures
// it. Only a regular file has a length the format can record.
bool OpenOriginal(const JobInput& in, JobRun& run, UniqueFd& fd, struct stat& st) {
  if (in.original_fd && in.original_fd->valid())
    fd = std::move(*in.original_fd);
  else
    fd = OpenPath(in.original_path, O_RDONLY | O_NONBLOCK);
  if (!fd.valid()) {
    run.Fail(JobFailure::kOpenOriginal);
    return false;
  }
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    run.Fail(JobFailure::kRead);
    return false;
  }
  return true;
}

// Renaming the finished file over the ORIGINAL (the file opened, under any
// name) would lose it.
bool WouldReplaceOriginal(const JobInput& in, const struct stat& original_stat) {
  // A result sent to a descriptor takes no name; its resulting_path only
  // names it in messages, and no file is looked for under it.
  if (in.output_fd >= 0) return false;
  if (in.resulting_folder) {
    // An output made in a walked folder has a name of its own beside the
    // ORIGINAL's, and without leave to replace it takes no name that is
    // there: it can replace nothing, the ORIGINAL least of all.
    if (!in.replace_existing) return false;
    return NamesOpenFileAt(in.resulting_folder->get(), in.resulting_name, original_stat);
  }
  return in.original_path == in.resulting_path || NamesOpenFile(in.resulting_path, original_stat);
}

// Where the result goes: a temporary file beside RESULTING that takes its
// name when whole (at once, or with the batch's other files), or the
// descriptor the caller gave.
class JobOutput {
 public:
  JobOutput(const JobInput& in, JobRun& run) : in_(in), run_(run), batch_(in.output_fd < 0 ? run.io().batch : nullptr) {}
  bool Open() {
    if (in_.output_fd >= 0) return true;
    const PendingResult created =
        in_.resulting_folder
            ? file_.CreateIn(in_.resulting_folder, in_.resulting_name, in_.resulting_path, batch_ != nullptr)
            : file_.Create(in_.resulting_path, batch_ != nullptr);
    if (created != PendingResult::kOk) return false;
    if (batch_ != nullptr) device_ = batch_->Watch(file_.fd());
    return true;
  }
  const std::vector<std::string>& leftovers() const { return file_.leftovers(); }
  int fd() const { return in_.output_fd >= 0 ? in_.output_fd : file_.fd(); }
  void Written(std::size_t bytes) {
    if (in_.output_fd < 0) file_.Written(bytes);
  }
  // The file gets `mode` and its final name; a descriptor has nothing left
  // to do. A failure is the run's.
  void Commit(mode_t mode) {
    if (in_.output_fd >= 0) return;
    file_.SetFinalMode(mode);
    const Replace replace = in_.replace_existing ? Replace::kAllowed : Replace::kNever;
    if (batch_ != nullptr) {
      batch_->Add(std::move(file_), replace, device_);
      run_.HeldByBatch();
      return;
    }
    const PendingResult committed = file_.Commit(replace);
    if (committed != PendingResult::kOk) run_.FailCommit(committed);
  }

 private:
  const JobInput& in_;
  JobRun& run_;
  BatchCommit* const batch_;
  PendingFile file_;
  std::optional<dev_t> device_;  // as the batch saw it at the file's creation
};

// The chunk a job of `bytes` needs: a small file gets a small buffer, which
// counts when a batch runs thousands of them.
std::size_t ChunkFor(const JobIo& io, std::int64_t bytes) {
  const std::int64_t blocks = std::max<std::int64_t>(1, (bytes + static_cast<std::int64_t>(kBlock) - 1) /
                                                            static_cast<std::int64_t>(kBlock));
  return static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(io.chunk_bytes),
                                                         blocks * static_cast<std::int64_t>(kBlock)));
}

// The scrambled header of an encrypted file, stamped with the time now.
std::string EncryptedFileHeader(const JobInput& in, const Clock& clock) {
  const LocalTime now = clock.Now();
  const std::string date = FormatDate(now);
  const std::string time = FormatTime(now);
  HeaderFields fields;
  fields.crc = kHeaderCrc;
  fields.version = kVersionText;
  fields.type = kVexoType;
  fields.pad_length = PadLengthFor(in.original_length);
  fields.nickname = in.nickname;
  fields.name = in.original_name;
  fields.length = in.original_length;
  fields.user = kHeaderUser;
  fields.org = kHeaderOrg;
  fields.user_data = kHeaderUserData;
  fields.date = date;
  fields.time = time;
  fields.zone = kHeaderZone;
  return BuildFileHeader(fields, kHeaderCapacity);
}

// Reads up to `count` bytes as ReadFull does, except that a first read
// which brings exactly the `rest` the file was measured to hold needs no
// further read to find the end: a regular file reads short only there.
long ReadChunk(int fd, std::uint8_t* data, std::size_t count, std::int64_t rest) {
  ssize_t n = 0;
  do {
    n = read(fd, data, count);
  } while (n < 0 && errno == EINTR);
  if (n <= 0 || static_cast<std::size_t>(n) == count || n == rest) return n < 0 ? -1 : static_cast<long>(n);
  const long more = ReadFull(fd, data + n, count - static_cast<std::size_t>(n));
  return more < 0 ? -1 : static_cast<long>(n) + more;
}

// Reads the ORIGINAL in chunks, fills the last block with zero bytes,
// enciphers and writes, the header in front of the first chunk in the same
// write (a small file costs one write). False when the job failed (the run
// says why).
bool EncryptChunks(int original, JobOutput& out, const BlockPairCipher& cipher, JobRun& run,
                   std::int64_t expected, std::string_view header) {
  // One block more than the file, so that the read that finds its end
  // needs no second call.
  const std::size_t chunk_size = ChunkFor(run.io(), expected + static_cast<std::int64_t>(kBlock));
  std::vector<std::uint8_t> buffer(header.size() + chunk_size);
  std::copy(header.begin(), header.end(), buffer.begin());
  std::size_t lead = header.size();  // header bytes not yet written, in front of the chunk
  bool at_end = false;               // a short read met the end of the file
  for (;;) {
    if (run.StopAsked()) {
      run.Fail(JobFailure::kStopped);
      return false;
    }
    // No further read is needed to find the end.
    if (at_end) break;
    std::uint8_t* chunk = buffer.data() + lead;
    const long n = ReadChunk(original, chunk, chunk_size, expected - run.done());
    if (n <= 0 && lead > 0) {
      // Nothing to send with it: the header alone.
      if (WriteAll(out.fd(), buffer.data(), lead) != lead) {
        run.FailWriting(JobFailure::kHeaderShort);
        return false;
      }
      lead = 0;
    }
    if (n < 0) {
      run.Fail(JobFailure::kRead);
      return false;
    }
    if (n == 0) break;
    run.Add(n);
    if (run.done() > expected) {
      run.Fail(JobFailure::kOriginalChanged);
      return false;
    }
    const std::size_t blocks = (static_cast<std::size_t>(n) + kBlock - 1) / kBlock;
    std::fill(chunk + n, chunk + blocks * kBlock, std::uint8_t{0});
    cipher.EncryptBlocks(chunk, chunk, blocks);
    errno = 0;
    const std::size_t bytes = lead + blocks * kBlock;
    const std::size_t written = WriteAll(out.fd(), buffer.data(), bytes);
    if (written != bytes) {
      if (written < lead)
        run.FailWriting(JobFailure::kHeaderShort);
      else
        run.FailWrite();
      return false;
    }
    lead = 0;
    out.Written(blocks * kBlock);
    run.ReportProgress();
    at_end = static_cast<std::size_t>(n) < chunk_size;
  }
  if (run.done() != expected) {
    run.Fail(JobFailure::kOriginalChanged);
    return false;
  }
  return true;
}

// The encrypt job up to its end step; files close, and an unfinished
// output goes, when it returns.
void EncryptBody(const JobInput& in, JobRun& run, const Clock& clock) {
  const JobKeyBytes keys(in.key_text);
  const BlockPairCipher cipher(run.io().engine, keys.a(), keys.b());

  UniqueFd original;
  struct stat original_stat {};
  if (!OpenOriginal(in, run, original, original_stat)) return;
  // The header records the length measured at the request; a file that
  // changed since would be recorded wrongly.
  if (original_stat.st_size != in.original_length) {
    run.Fail(JobFailure::kOriginalChanged);
    return;
  }
  run.SetTotal(in.original_length);
  if (WouldReplaceOriginal(in, original_stat)) {
    run.Fail(JobFailure::kSameFile);
    return;
  }

  const std::string header = EncryptedFileHeader(in, clock);
  JobOutput out(in, run);
  if (!out.Open()) {
    run.FailOpen(JobFailure::kHeaderOpen);
    return;
  }
  run.NoteLeftovers(out.leftovers());
  if (!EncryptChunks(original.get(), out, cipher, run, in.original_length, header)) return;
  out.Commit(UsualFileMode());
}

// The payload an encrypted file must have: the blocks holding
// orig_file_length bytes and the pad. An empty file may have no block at
// all (as this program writes it) or one block of fill bytes.
bool PayloadFits(std::int64_t payload, std::int64_t length, int pad) {
  if (length < 0 || pad < 0 || pad > static_cast<int>(kBlock)) return false;
  if (length == 0 && payload == 0) return true;
  return payload == length + pad && payload % static_cast<std::int64_t>(kBlock) == 0;
}

// The last block's fill bytes decipher to zero bytes under the right keys.
// Checking them first keeps a wrong key from writing a file of noise. True
// when they do, or when the file has none to check.
bool KeyFitsLastBlock(int original, std::int64_t size, std::int64_t payload, int pad,
                      const BlockPairCipher& cipher, JobRun& run) {
  if (payload <= 0 || pad <= 0) return true;
  std::array<std::uint8_t, kBlock> last{};
  const off_t at = static_cast<off_t>(size - static_cast<std::int64_t>(kBlock));
  if (pread(original, last.data(), kBlock, at) != static_cast<ssize_t>(kBlock)) {
    run.Fail(JobFailure::kRead);
    return false;
  }
  cipher.DecryptBlocks(last.data(), last.data(), 1);
  const bool fill_is_zero = std::all_of(last.end() - pad, last.end(), [](std::uint8_t b) { return b == 0; });
  WipeBytes(last.data(), last.size());
  if (!fill_is_zero) run.Fail(JobFailure::kWrongKey);
  return fill_is_zero;
}

// Reads the payload from header_length to size in chunks, deciphers it and
// writes it without the last block's fill bytes. False when the job failed.
bool DecryptChunks(int original, JobOutput& out, const BlockPairCipher& cipher, JobRun& run,
                   std::int64_t header_length, std::int64_t size, int pad) {
  std::vector<std::uint8_t> chunk(ChunkFor(run.io(), size - header_length));
  std::int64_t position = header_length;
  while (position < size) {
    if (run.StopAsked()) {
      run.Fail(JobFailure::kStopped);
      return false;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size - position, chunk.size()));
    const ssize_t n = PreadFull(original, chunk.data(), want, position);
    if (n < 0) {
      run.Fail(JobFailure::kRead);
      return false;
    }
    if (static_cast<std::size_t>(n) != want) {  // the file shrank since it was measured
      run.Fail(JobFailure::kDamaged);
      return false;
    }
    run.Add(n);
    position += n;
    cipher.DecryptBlocks(chunk.data(), chunk.data(), want / kBlock);
    // The last block loses its fill bytes; pad is 0..32 here.
    const std::size_t count = position == size ? want - static_cast<std::size_t>(pad) : want;
    errno = 0;
    const bool written = WriteAll(out.fd(), chunk.data(), count) == count;
    WipeBytes(chunk.data(), want);
    if (!written) {
      run.FailWrite();
      return false;
    }
    out.Written(count);
    run.ReportProgress();
  }
  return true;
}

void DecryptBody(const JobInput& in, JobRun& run) {
  const JobKeyBytes keys(in.key_text);
  const BlockPairCipher cipher(run.io().engine, keys.a(), keys.b());

  UniqueFd original;
  struct stat original_stat {};
  if (!OpenOriginal(in, run, original, original_stat)) return;
  const std::int64_t size = original_stat.st_size;
  const std::int64_t header_length = in.header_length;
  const int pad = in.pad_length;

  // Nothing in a header is checked before the job; a header or payload that
  // does not add up ends it here, before RESULTING exists.
  if (header_length < kMinHeaderLength || header_length > size ||
      !PayloadFits(size - header_length, in.original_length, pad)) {
    run.Fail(JobFailure::kDamaged);
    return;
  }
  const std::int64_t payload = size - header_length;
  run.SetTotal(payload);
  if (!KeyFitsLastBlock(original.get(), size, payload, pad, cipher, run)) return;

  if (WouldReplaceOriginal(in, original_stat)) {
    run.Fail(JobFailure::kSameFile);
    return;
  }

  JobOutput out(in, run);
  if (!out.Open()) {
    run.FailOpen(JobFailure::kOpenResulting);
    return;
  }
  run.NoteLeftovers(out.leftovers());
  if (!DecryptChunks(original.get(), out, cipher, run, header_length, size, pad)) return;
  // Plain text is the user's secret: the file stays owner-only.
  out.Commit(0600);
}

}  // namespace

JobInput::~JobInput() { WipeBytes(key_text.data(), key_text.size()); }

JobIo ReferenceJobIo() { return JobIo{kBlock, CipherEngine::kReference, std::chrono::milliseconds{0}}; }
JobIo BulkJobIo() { return JobIo{kBulkChunk, ActiveCipherEngine(), kBulkReportInterval}; }

JobFailure PlacingFailure(PendingResult pending_result) {
  switch (pending_result) {
    case PendingResult::kOk:
      return JobFailure::kNone;
    case PendingResult::kFlushFailed:
      return JobFailure::kWriteOther;
    case PendingResult::kExists:
      return JobFailure::kResultingAppeared;
    case PendingResult::kStopped:
      return JobFailure::kStopped;
    default:
      return JobFailure::kRenameFailed;
  }
}

JobResult ResultOf(JobFailure failure) {
  switch (failure) {
    case JobFailure::kNone:
      return JobResult::kOk;
    case JobFailure::kHeaderOpen:
    case JobFailure::kHeaderShort:
      return JobResult::kHeaderWriteFailed;
    case JobFailure::kOpenOriginal:
      return JobResult::kOpenOriginalFailed;
    case JobFailure::kOpenResulting:
      return JobResult::kOpenResultingFailed;
    case JobFailure::kRead:
      return JobResult::kReadFailed;
    case JobFailure::kDamaged:
      return JobResult::kDamaged;
    case JobFailure::kWriteBadHandle:
    case JobFailure::kWriteOther:
    case JobFailure::kRenameFailed:
      return JobResult::kWriteFailed;
    case JobFailure::kResultingAppeared:
      return JobResult::kResultingExists;
    case JobFailure::kOriginalChanged:
      return JobResult::kOriginalChanged;
    case JobFailure::kWrongKey:
      return JobResult::kWrongKey;
    case JobFailure::kSameFile:
      return JobResult::kSameFile;
    case JobFailure::kStopped:
      return JobResult::kStopped;
  }
  return JobResult::kWriteFailed;
}

int PadLengthFor(std::int64_t n) {
  if (n <= 0) return static_cast<int>(kBlock);
  const int rest = static_cast<int>(n % static_cast<std::int64_t>(kBlock));
  return rest == 0 ? 0 : static_cast<int>(kBlock) - rest;
}

JobOutcome RunEncryptJob(const JobInput& input, JobListener& listener, const Clock& clock,
                         const std::atomic<bool>* stop, const JobIo& io) {
  JobRun run(listener, stop, io);
  EncryptBody(input, run, clock);
  return run.outcome();
}

JobOutcome RunDecryptJob(const JobInput& input, JobListener& listener, const std::atomic<bool>* stop,
                         const JobIo& io) {
  JobRun run(listener, stop, io);
  DecryptBody(input, run);
  return run.outcome();
}

}  // namespace vexo
