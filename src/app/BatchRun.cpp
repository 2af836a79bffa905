#include "app/BatchRun.h"

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

#include "app/FileSide.h"
#include "base/FileHelpers.h"
#include "base/PendingFile.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"

namespace vexo {

namespace {

// Questions reach the user as they come; a refusal's box is kept with the
// file's outcome and told in the file's turn.
class QuestionsOnly final : public UserPrompt {
 public:
  explicit QuestionsOnly(UserPrompt& inner) : inner_(inner) {}
  BoxResult Show(PromptId id, std::string_view text, std::string_view caption, BoxStyle style) override {
    if (IsQuestion(style)) return inner_.Show(id, text, caption, style);
    return BoxResult::kOk;
  }

 private:
  UserPrompt& inner_;
};

// `caption` is marked English, translated here; `text` is translated already.
Refusal OwnRefusal(std::string_view caption, std::string text) {
  return Refusal{PromptId::kNotice, std::string(Tr(caption)), std::move(text), BoxStyle::kOkExclamation, false};
}

}  // namespace

BatchRun::BatchRun(UserPrompt& prompt, BatchKeys& keys, BatchRunView& view, bool replace_agreed,
                   OutputNamer namer)
    : prompt_(prompt), keys_(keys), view_(view), replace_agreed_(replace_agreed), namer_(std::move(namer)) {}

void BatchRun::AddFile(JobCode job, const std::string& path) { Check(job, path, nullptr); }

void BatchRun::AddWalked(JobCode job, WalkedFile& file) { Check(job, file.path, &file); }

void BatchRun::AddSkipped(const std::string& path, WalkSkip why) {
  // The unfinished outputs of this very run (a folder given twice) are no
  // file of the user's: not told, not counted.
  if (why == WalkSkip::kUnfinished && path.size() > kTemporaryTail) {
    const std::string stem = path.substr(0, path.size() - kTemporaryTail);
    Place place;
    if (PlaceOf(stem, nullptr, false, stem, place)) {
      // The outputs are in name order: the first at or after the stem is
      // the one whose temporary this is, if any (a long name's temporary
      // keeps only its first kTemporaryNameRoom bytes).
      const auto next = outputs_.lower_bound(place);
      if (next != outputs_.end() && next->first.first == place.first) {
        const std::string& name = next->first.second;
        if (name == place.second ||
            (place.second.size() == kTemporaryNameRoom && name.compare(0, kTemporaryNameRoom, place.second) == 0))
          return;
      }
    }
  }
  BatchFileOutcome outcome;
  outcome.verdict = BatchVerdict::kSkipped;
  outcome.path = path;
  outcome.skip = why;
  Push(std::move(outcome), false);
}

void BatchRun::AddFailed(const std::string& path, Refusal refusal) {
  BatchFileOutcome outcome;
  outcome.verdict = BatchVerdict::kFailed;
  outcome.path = path;
  outcome.refusal = std::move(refusal);
  Push(std::move(outcome), false);
}

// The folder an input or output is in, and its name there. A walked file's
// folder is the one held open; a named file's is looked up by path.
bool BatchRun::PlaceOf(const std::string& path, const WalkedFile* walked, bool output, const std::string& resulting,
                       Place& place) {
  struct stat st {};
  if (walked != nullptr && walked->folder) {
    // A walk hands on the files of one folder after another.
    if (walked->folder != last_folder_) {
      if (fstat(walked->folder->get(), &st) != 0) return false;
      last_folder_ = walked->folder;
      last_folder_id_ = {st.st_dev, st.st_ino};
    }
    place = Place{last_folder_id_, output ? resulting.substr(FolderOfPath(resulting).size()) : walked->name};
    return true;
  }
  const std::string& named = output ? resulting : path;
  const std::string folder = FolderOfPath(named);
  auto found = folders_.find(folder);
  if (found == folders_.end()) {
    if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
    found = folders_.emplace(folder, std::make_pair(st.st_dev, st.st_ino)).first;
  }
  place = Place{found->second, named.substr(folder.size())};
  return true;
}

namespace {

// The ORIGINAL or the RESULTING path longer than a path may be.
std::optional<Refusal> PathTooLong(const std::string& path, const std::string& resulting) {
  for (const std::string* p : {&path, &resulting}) {
    if (p->size() > kPathCapacity) {
      return OwnRefusal(kPathTooLongCaption,
                        // TRANSLATORS: %s is a path, on a line of its own; \r\n is a line break.
                        Fill(_("%s\r\nIs Longer Than 1000 Bytes."), {*p}));
    }
  }
  return std::nullopt;
}

}  // namespace

void BatchRun::Check(JobCode job, const std::string& path, WalkedFile* walked) {
  BatchFileOutcome outcome;
  outcome.verdict = BatchVerdict::kRefused;
  outcome.path = path;
  outcome.job = job;
  const std::string resulting = namer_ ? namer_(job, path) : ResultingPathFor(job, path);
  if (std::optional<Refusal> too_long = PathTooLong(path, resulting)) {
    return Refuse(std::move(outcome), std::move(*too_long));
  }

  // Before any work: two files of the run never make one output, and a
  // file the run is making is never taken as an input.
  Place output_place;
  Place input_place;
  const bool output_known = PlaceOf(path, walked, true, resulting, output_place);
  if (output_known) {
    if (const auto earlier = outputs_.find(output_place); earlier != outputs_.end()) {
      return Refuse(std::move(outcome),
                    OwnRefusal(kOutputTakenCaption,
                               // TRANSLATORS: %1$s is the RESULTING file's path, on a line of its own (\r\n
                               // is a line break); %2$s the path of the file given earlier.
                               Fill(_("%1$s\r\nIs Already The RESULTING File Of %2$s, Given Earlier In This Run."),
                                    {resulting, earlier->second})));
    }
  }
  if (PlaceOf(path, walked, false, resulting, input_place)) {
    if (const auto earlier = outputs_.find(input_place); earlier != outputs_.end()) {
      return Refuse(
          std::move(outcome),
          OwnRefusal(kInputIsOutputCaption,
                     // TRANSLATORS: %1$s is a file's path, on a line of its own (\r\n is a line break); %2$s
                     // the path of the file it was made from.
                     Fill(_("%1$s\r\nIs The RESULTING File Of %2$s, Made By This Run. It Is Not Taken As An ORIGINAL."),
                          {path, earlier->second})));
    }
  }

  view_.OnCheck(path, resulting);
  FileRequest request;
  request.job = job;
  request.original_path = path;
  request.resulting_path = resulting;
  request.replace_agreed = replace_agreed_;
  request.key_first = true;
  if (walked != nullptr && walked->fd) {
    request.opened_original = walked->fd;
    request.opened_status = walked->status;
    request.resulting_folder = walked->folder;
    request.resulting_name = output_place.second;
  } else {
    // The file is opened once: the header, the check and the job all read it.
    UniqueFd fd = OpenPath(path, O_RDONLY | O_NONBLOCK);
    if (fd.valid()) request.opened_original = std::make_shared<UniqueFd>(std::move(fd));
  }

  ParsedHeader header;
  const bool header_read = job == kDecryptJob && keys_.WantsHeader() && request.opened_original &&
                           ReadFileHeaderFrom(request.opened_original->get(), header) == HeaderReadResult::kOk;
  if (!keys_.KeyFor(path, header_read ? &header : nullptr, request.key_text, request.nickname)) {
    outcome.no_key = true;
    Push(std::move(outcome), false);
    return;
  }
  QuestionsOnly questions(prompt_);
  CheckedRequest checked = CheckFileRequest(request, questions);
  WipeBytes(request.key_text.data(), request.key_text.size());
  if (checked.outcome != RequestOutcome::kJobRaised) {
    const bool no_key = checked.outcome == RequestOutcome::kNoUsableKey;
    no_key_seen_ = no_key_seen_ || no_key;
    return Refuse(std::move(outcome), std::move(checked.refusal), no_key);
  }
  if (output_known) outputs_.emplace(output_place, path);
  outcome.verdict = BatchVerdict::kDone;
  Push(std::move(outcome), true);
  ++awaiting_;
  view_.RunJob(job, std::move(checked.input));
}

void BatchRun::Refuse(BatchFileOutcome outcome, Refusal refusal, bool no_key) {
  outcome.verdict = BatchVerdict::kRefused;
  outcome.refusal = std::move(refusal);
  outcome.no_key = no_key;
  Push(std::move(outcome), false);
}

void BatchRun::Push(BatchFileOutcome outcome, bool waiting) {
  told_.push_back(Told{std::move(outcome), waiting});
  TellReady();
}

void BatchRun::OnJobReport(const JobReport& report) {
  for (Told& t : told_) {
    if (!t.waiting) continue;
    t.waiting = false;
    --awaiting_;
    BatchFileOutcome& o = t.outcome;
    switch (report.last_result) {
      case JobResult::kOk:
        o.verdict = BatchVerdict::kDone;
        break;
      case JobResult::kStopped:
        o.verdict = BatchVerdict::kStopped;
        break;
      case JobResult::kDamaged:
        // A file that is not what its header says is refused as damaged.
        o.verdict = BatchVerdict::kRefused;
        break;
      default:
        o.verdict = BatchVerdict::kFailed;
        break;
    }
    o.report = report;
    break;
  }
  TellReady();
}

void BatchRun::Abandon() {
  for (Told& t : told_) {
    if (!t.waiting) continue;
    t.waiting = false;
    t.outcome.verdict = BatchVerdict::kStopped;
  }
  awaiting_ = 0;
  TellReady();
}

// Outcomes go out in the order the files were given: a refusal waits for
// the jobs before it.
void BatchRun::TellReady() {
  while (!told_.empty() && !told_.front().waiting) {
    const Told t = std::move(told_.front());
    told_.pop_front();
    view_.OnFileOutcome(t.outcome);
  }
}

}  // namespace vexo
