// The file job: encrypting an ORIGINAL file into a RESULTING .vxo file and
// back.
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
//
// The job speaks in types, not texts: it reports progress as byte counts and
// ends with a JobOutcome; the program's status lines and messages are made
// from those by the caller.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/FileHelpers.h"
#include "base/PendingFile.h"
#include "base/TextHelpers.h"
#include "cipher/BulkCipher.h"

namespace vexo {

class BatchCommit;

// Everything a job reads, copied out of the program's state when the job is
// handed over, so that nothing changed afterwards (a path typed, a key
// saved) can reach a job that is taken or running.
struct JobInput {
  std::string original_path;
  std::string resulting_path;
  std::string key_text;       // job_key_text: 64 characters (shorter is filled with '0')
  std::string nickname;       // encrypt: header nickname=
  std::string original_name;  // encrypt: header orig_file_name=
  // encrypt: orig_file_length= and the pad length; decrypt: the header's
  // orig_file_length=, which the payload must match.
  std::int32_t original_length = 0;
  std::int32_t header_length = 0;    // decrypt: L, where the payload starts
  std::int32_t pad_length = 0;       // decrypt: fill bytes in the last block
  bool replace_existing = false;     // the user agreed to replace an existing RESULTING
  // When not negative, the result is written to this descriptor (standard
  // output, say) as it is made, instead of to a file named RESULTING; every
  // check that can refuse the job still comes before the first byte.
  int output_fd = -1;
  // The ORIGINAL as the request's check opened it, when the job follows at
  // once: the job reads that very file and opens nothing. Taken by the
  // first job that runs the input; later ones open the path.
  std::shared_ptr<UniqueFd> original_fd;
  // When set, RESULTING is `resulting_name` in this open folder (a folder
  // walk's): the output is made, renamed and synced there, and
  // resulting_path only names it in messages.
  std::shared_ptr<UniqueFd> resulting_folder;
  std::string resulting_name;

  // The key text is wiped when the input goes. Copies and moves as usual:
  // a moved-from input holds no key.
  JobInput() = default;
  JobInput(const JobInput&) = default;
  JobInput(JobInput&&) = default;
  JobInput& operator=(const JobInput&) = default;
  JobInput& operator=(JobInput&&) = default;
  ~JobInput();
};

// How a job ended, for callers that act on the kind of failure.
enum class JobResult : int {
  kOk = 0,
  kHeaderWriteFailed = -1,  // RESULTING could not be created or took the header short
  kOpenOriginalFailed = -2,
  kOpenResultingFailed = -3,
  kReadFailed = -4,
  kDamaged = -5,       // header values or payload length impossible
  kWriteFailed = -7,
  kWrongKey = -8,      // the last block's fill bytes are not zero
  kSameFile = -9,      // RESULTING names the ORIGINAL file
  kStopped = -10,      // stop asked for between chunks
  kOriginalChanged = -11,  // the ORIGINAL's length is not the one measured at the request
  kResultingExists = -12,  // a file took RESULTING's name meanwhile; it was kept
};

// Exactly what went wrong, one case per message the user may see.
enum class JobFailure {
  kNone,
  kHeaderOpen,         // the temporary RESULTING could not be created (encrypt)
  kHeaderShort,        // the header was written short
  kOpenOriginal,
  kOpenResulting,      // the temporary RESULTING could not be created (decrypt)
  kRead,
  kDamaged,
  kWriteBadHandle,
  kWriteOther,         // a short write or a failed flush: the disk is full
  kRenameFailed,
  kResultingAppeared,  // not agreed to replace, and a file took the name
  kOriginalChanged,
  kWrongKey,
  kSameFile,
  kStopped,
};

// The coarse code of a failure.
[[nodiscard]] JobResult ResultOf(JobFailure failure);

struct JobOutcome {
  JobFailure failure = JobFailure::kNone;
  std::int64_t bytes_done = 0;  // bytes read from the ORIGINAL
  // The system's error number when RESULTING could not be created
  // (kHeaderOpen, kOpenResulting), written, flushed or named; 0 otherwise.
  int system_error = 0;
  // Older unfinished files of RESULTING's name found beside it when the
  // job's own was made ("NAME.incomplete-XXXXXX"): left alone, for another
  // job may still be writing one; the caller tells the user.
  std::vector<std::string> leftovers;
  // The output was written whole and handed to the batch, which gives it its
  // name later (JobIo::batch); its last word comes from there.
  bool held_by_batch = false;
  [[nodiscard]] JobResult result() const { return ResultOf(failure); }
};

// The failure of a file whose placing (flush, rename) gave `pending_result`;
// kNone for PendingResult::kOk.
JobFailure PlacingFailure(PendingResult pending_result);

// What a running job tells. Called on the job's thread.
class JobListener {
 public:
  virtual ~JobListener() = default;
  // `done` bytes of the ORIGINAL read, enciphered and written, of `total`.
  virtual void OnJobProgress(std::int64_t done, std::int64_t total) = 0;
};

// How a job reads, enciphers and reports.
struct JobIo {
  std::size_t chunk_bytes;  // a multiple of 32
  CipherEngine engine;
  // Progress goes out after every further 10,000 bytes; after the first
  // report, not sooner than this after the last one.
  std::chrono::milliseconds min_report_interval;
  // When given, a finished output file is not flushed and renamed by the
  // job but handed to this batch, which does it for many files together.
  BatchCommit* batch = nullptr;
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

// The two jobs. `stop`, when given, is looked at between chunks. Every
// descriptor opened is closed on every path and the ORIGINAL file is only
// ever read.
//
// Encrypt reads exactly input.original_length bytes: a file of another
// length (it changed since the request) fails. Decrypt needs a payload of
// exactly the blocks that the header's orig_file_length (input.original_length)
// and pad length describe, and the last block's fill bytes to decipher to
// zero bytes; otherwise it fails before RESULTING exists. An existing
// RESULTING is replaced, at the end and only by a whole file, when
// input.replace_existing says the user agreed. Decrypted files are owner-only.
JobOutcome RunEncryptJob(const JobInput& input, JobListener& listener, const Clock& clock,
                         const std::atomic<bool>* stop = nullptr, const JobIo& io = BulkJobIo());
JobOutcome RunDecryptJob(const JobInput& input, JobListener& listener, const std::atomic<bool>* stop = nullptr,
                         const JobIo& io = BulkJobIo());

}  // namespace vexo
