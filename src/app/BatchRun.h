// One run over many files, the same for every front end: each file given
// (by path, or found by a folder walk) is checked as alone with the typed
// verdict of CheckFileRequest, its job handed to the front end's runner,
// and its outcome told in the order the files were given. The key is
// decided by the front end once per run (or once per header nickname);
// an output already claimed by an earlier file of the run, and an input
// that is an output of the run, are refused before any work.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/FileRequest.h"
#include "app/FolderWalk.h"
#include "app/JobReport.h"
#include "base/Translate.h"
#include "base/UserPrompt.h"
#include "container/FileHeader.h"

namespace vexo {

enum class BatchVerdict { kDone, kRefused, kFailed, kStopped, kSkipped };

// What became of one file of the run.
struct BatchFileOutcome {
  BatchVerdict verdict = BatchVerdict::kDone;
  std::string path;
  JobCode job = kEncryptJob;
  // kRefused before its job: why (the check's box, or the run's own).
  Refusal refusal;
  bool no_key = false;  // refused for want of a usable key
  // kSkipped: why, in words (WalkSkipReason).
  WalkSkip skip = WalkSkip::kLink;
  // A job ran: its report (kDone, kFailed, kStopped, and kRefused for a
  // file found damaged).
  std::optional<JobReport> report;
};

// The key of each file, as the front end decides it.
class BatchKeys {
 public:
  virtual ~BatchKeys() = default;
  // Whether the key comes from a decrypted file's header nickname: the
  // header is then read (from the file opened) before the key is asked for.
  virtual bool WantsHeader() const { return false; }
  // The key for this file, and the nickname its header is to name
  // (encrypt). False: none (the front end has told why); the file is
  // refused for want of a key.
  virtual bool KeyFor(const std::string& path, const ParsedHeader* header, std::string& key_text,
                      std::string& nickname) = 0;
};

// Where the front end runs jobs and hears the outcomes.
class BatchRunView {
 public:
  virtual ~BatchRunView() = default;
  // Runs a checked job, now or later; its report comes back through
  // BatchRun::OnJobReport, in the order the jobs were handed over.
  virtual void RunJob(JobCode code, JobInput input) = 0;
  // Each file's outcome, in the order the files were given.
  virtual void OnFileOutcome(const BatchFileOutcome& outcome) = 0;
  // A file is about to be checked: its questions will be about `resulting`.
  virtual void OnCheck(const std::string& /*path*/, const std::string& /*resulting*/) {}
};

// Where a file's output goes: RESULTING's path for the job and the file
// (ResultingPathFor when none is given). An output beside the file stays
// beside it: only its name may differ.
using OutputNamer = std::function<std::string(JobCode job, const std::string& path)>;

class BatchRun {
 public:
  // `prompt` asks the questions of the checks (an existing output);
  // `replace_agreed`: every existing output may be replaced (--force).
  BatchRun(UserPrompt& prompt, BatchKeys& keys, BatchRunView& view, bool replace_agreed = false,
           OutputNamer namer = {});
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  // A file named by the user: checked and handed on, or refused.
  void AddFile(JobCode job, const std::string& path);
  // A file found by a walk (open, with its folder open): the check looks
  // at that very file and the output is made in that very folder.
  void AddWalked(JobCode job, WalkedFile& file);
  // A file left out by a walk, told in its place.
  void AddSkipped(const std::string& path, WalkSkip why);
  // Something given that could not be taken at all (a folder that cannot
  // be read): told in its place as a failure with `refusal`'s words.
  void AddFailed(const std::string& path, Refusal refusal);

  // The report of the oldest job handed over and not yet reported.
  void OnJobReport(const JobReport& report);
  // Jobs handed over whose reports have not come.
  std::size_t awaiting() const { return awaiting_; }
  // A check found no usable key (the key in force is missing or refused).
  bool no_key_seen() const { return no_key_seen_; }
  // Every file not yet told (jobs never reported: the run was stopped) is
  // told as stopped.
  void Abandon();

 private:
  struct Told {
    BatchFileOutcome outcome;
    bool waiting = false;  // for its job's report
  };
  // A folder and a name in it: where an output goes, or what an input is.
  using Place = std::pair<std::pair<dev_t, ino_t>, std::string>;

  void Check(JobCode job, const std::string& path, WalkedFile* walked);
  bool PlaceOf(const std::string& path, const WalkedFile* walked, bool output, const std::string& resulting,
               Place& place);
  void Refuse(BatchFileOutcome outcome, Refusal refusal, bool no_key = false);
  void Push(BatchFileOutcome outcome, bool waiting);
  void TellReady();

  UserPrompt& prompt_;
  BatchKeys& keys_;
  BatchRunView& view_;
  const bool replace_agreed_;
  const OutputNamer namer_;
  std::deque<Told> told_;
  std::size_t awaiting_ = 0;
  bool no_key_seen_ = false;
  // The outputs of the jobs handed over, with the file each came from.
  std::map<Place, std::string> outputs_;
  // The open folder of the last walked file, kept so that its identity
  // stands for no other folder.
  std::shared_ptr<UniqueFd> last_folder_;
  std::pair<dev_t, ino_t> last_folder_id_{};
  // Folders already looked at, by path.
  std::map<std::string, std::pair<dev_t, ino_t>> folders_;
};

// Captions of the run's own refusals: marked English, translated where they
// are shown (Tr).
inline constexpr std::string_view kOutputTakenCaption = N_("RESULTING File Already Made By This Run");
inline constexpr std::string_view kInputIsOutputCaption = N_("ORIGINAL File Is Made By This Run");
inline constexpr std::string_view kPathTooLongCaption = N_("Path Too Long");

}  // namespace vexo
