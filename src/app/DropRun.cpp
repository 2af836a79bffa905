#include "app/DropRun.h"

#include "app/FileSide.h"
#include "app/KeyInForce.h"
#include "base/FileHelpers.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"

namespace vexo {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kVxo = ".vxo";
// The summary names at most this many files of each list.
constexpr std::size_t kNamesShown = 20;

void AddLine(std::vector<std::string>& lines, const std::string& path, std::string_view reason) {
  if (lines.size() >= kNamesShown) return;
  std::string line = path;
  if (!reason.empty()) line.append(": ").append(reason);
  lines.push_back(std::move(line));
}

}  // namespace

std::string ReasonOfMessage(const JobReport& report) {
  // A failure that names RESULTING as its caption says why in its text. The
  // caption is told from the report's path, never from its words.
  const std::string& caption = report.job_message_caption;
  if (caption.empty() || caption != report.resulting_path) return caption;
  return report.job_message_text.substr(0, report.job_message_text.find(kCrLf));
}

std::string NotLocalText(std::string_view what) {
  return Fill(
      // TRANSLATORS: %s is what was dropped (an address), on a line of its own; \r\n is a line break.
      _("%s\r\nIs Not A File On This Computer. Please Save It To A Folder First, Then Drop Or Browse For That File."),
      {what});
}

JobCode JobForDroppedFile(std::string_view path) {
  return EndsWithIgnoreCase(path, kVxo) ? kDecryptJob : kEncryptJob;
}

// ------------------------------------------------------------------ tally

void DropTally::NoteDone(JobCode job) { ++(job == kDecryptJob ? decrypted_ : encrypted_); }

void DropTally::NoteRefused(const std::string& path, std::string_view reason) {
  ++refused_;
  AddLine(refused_lines_, path, reason);
}

void DropTally::NoteFailed(const std::string& path, std::string_view reason) {
  ++failed_;
  AddLine(failed_lines_, path, reason);
}

void DropTally::NoteSkipped(const std::string& path, std::string_view reason) {
  ++skipped_;
  AddLine(skipped_lines_, path, reason);
}

std::string DropTally::Summary() const {
  // One line of counts: "Files Done: 4".
  auto count_line = [](std::string_view pattern, std::size_t n) { return Fill(pattern, {std::to_string(n)}); };
  // TRANSLATORS: a line of the summary of a drop; %s is a number of files.
  std::string text = count_line(_("Files Done: %s"), done());
  // TRANSLATORS: a line of the summary of a drop; %s is a number of files.
  text.append(kCrLf).append(count_line(_("Files Refused: %s"), refused_));
  // TRANSLATORS: a line of the summary of a drop; %s is a number of files.
  text.append(kCrLf).append(count_line(_("Files Failed: %s"), failed_));
  // TRANSLATORS: a line of the summary of a drop; %s is a number of files.
  if (skipped_ != 0) text.append(kCrLf).append(count_line(_("Files Skipped: %s"), skipped_));
  // TRANSLATORS: a line of the summary of a drop; %s is a number of files.
  if (stopped_ != 0) text.append(kCrLf).append(count_line(_("Files Stopped Or Not Started: %s"), stopped_));
  if (tell_kinds_) {
    // TRANSLATORS: a line of the summary of a drop; %s is a number of files.
    text.append(kCrLf).append(count_line(_("Files Encrypted: %s"), encrypted_));
    // TRANSLATORS: a line of the summary of a drop; %s is a number of files.
    text.append(kCrLf).append(count_line(_("Files Decrypted: %s"), decrypted_));
  }
  auto list = [&text](std::string_view heading, const std::vector<std::string>& lines, std::size_t count) {
    if (lines.empty()) return;
    text.append("\r\n\r\n").append(heading);
    for (const std::string& line : lines) text.append(kCrLf).append(line);
    if (count > lines.size()) {
      // TRANSLATORS: after a list of file names cut short; %s is how many more files there are.
      text.append(kCrLf).append(Fill(_("And %s More"), {std::to_string(count - lines.size())}));
    }
  };
  // TRANSLATORS: the heading of a list of files (each "PATH: reason") in the summary of a drop.
  list(_("Refused:"), refused_lines_, refused_);
  // TRANSLATORS: the heading of a list of files (each "PATH: reason") in the summary of a drop.
  list(_("Failed:"), failed_lines_, failed_);
  // TRANSLATORS: the heading of a list of files (each "PATH: reason") in the summary of a drop.
  list(_("Skipped:"), skipped_lines_, skipped_);
  return text;
}

// ------------------------------------------------------- one question for all

BoxResult ReplaceForAll::Show(PromptId id, std::string_view text, std::string_view caption, BoxStyle style) {
  if (id != PromptId::kReplaceOutput || existing_ < 2) return inner_.Show(id, text, caption, style);
  if (for_all_) return *for_all_;
  // The question itself follows, after a paragraph break.
  const std::string asked =
      Fill(NTr(
               // TRANSLATORS: %s is a number of files (always more than one); "Yes To All" and "No To All"
               // are the names of the box's buttons.
               "This Question Concerns %s File Of This Batch Whose RESULTING File Exists. Yes To All And No To "
               "All Answer It For Every One Of Them.",
               "This Question Concerns %s Files Of This Batch Whose RESULTING File Exists. Yes To All And No To "
               "All Answer It For Every One Of Them.",
               existing_),
           {std::to_string(existing_)}) +
      "\r\n\r\n" + std::string(text);
  const BoxResult answer = inner_.Show(id, asked, caption, BoxStyle::kYesNoAllExclamationDefaultNo);
  switch (answer) {
    case BoxResult::kYesToAll:
      for_all_ = BoxResult::kYes;
      return BoxResult::kYes;
    case BoxResult::kNoToAll:
      for_all_ = BoxResult::kNo;
      return BoxResult::kNo;
    default:
      return answer;
  }
}

// -------------------------------------------------------------------- run

// The key in force for every file of the drop; the nickname an encrypted
// file's header names is decided once.
class DropRun::Keys final : public BatchKeys {
 public:
  explicit Keys(const ProgramState& state) : state_(state), nickname_(HeaderNicknameFor(state)) {}
  bool KeyFor(const std::string&, const ParsedHeader*, std::string& key_text, std::string& nickname) override {
    key_text = state_.key_text.str();
    nickname = nickname_;
    return true;
  }

 private:
  const ProgramState& state_;
  const std::string nickname_;
};

DropRun::DropRun(ProgramState& state, UserPrompt& prompt, Worker worker)
    : state_(state), prompt_(prompt), worker_(std::move(worker)), keys_(std::make_unique<Keys>(state)) {}

DropRun::~DropRun() = default;

JobCode DropRun::JobFor(std::string_view path) const {
  return options_.job != kNoJob ? options_.job : JobForDroppedFile(path);
}

void DropRun::Start(std::vector<std::string> dropped, DropOptions options) {
  dropped_ = std::move(dropped);
  options_ = std::move(options);
  // Ahead of the run, for the bar and the question: the files, their bytes
  // and the outputs that exist already.
  auto count = [this](const std::string& path, std::int64_t length) {
    ++files_;
    bytes_ += std::max<std::int64_t>(0, length);
    const JobCode job = JobFor(path);
    // Outputs named apart from their files (Keep Both) are not counted:
    // naming them is the run's own business.
    if (!options_.replace_agreed && !options_.namer &&
        KindOfEntry(ResultingPathFor(job, path)) != EntryKind::kNothing)
      ++existing_;
  };
  bool had_folder = false;
  for (const std::string& path : dropped_) {
    if (FolderExists(path) != 1) {
      count(path, FileLength64(path));
      continue;
    }
    had_folder = true;
    WalkCalls calls;
    calls.file = [&](WalkedFile& file) {
      count(file.path, file.length);
      return true;
    };
    WalkCounts counts;
    WalkFolder(path, options_.job, calls, counts);
  }
  tally_.TellKinds(had_folder);
  questions_ = std::make_unique<ReplaceForAll>(prompt_, existing_);
  run_ = std::make_unique<BatchRun>(*questions_, *keys_, *this, options_.replace_agreed, options_.namer);
  walk_calls_.open_files = true;
  walk_calls_.lengths = false;
  walk_calls_.skipped = [this](const std::string& path, WalkSkip why) { run_->AddSkipped(path, why); };
  walk_calls_.unreadable = [this](const std::string& path) {
    run_->AddFailed(path, Refusal{PromptId::kNotice, std::string(_("This Folder Cannot Be Read")), "", BoxStyle::kOk,
                                  false});
  };
}

// One more file handed to the run; false when none is left.
bool DropRun::FeedOne() {
  while (true) {
    if (walker_) {
      WalkedFile file;
      if (walker_->Next(file)) {
        ++given_;
        run_->AddWalked(JobFor(file.name), file);
        return true;
      }
      walker_.reset();
    }
    if (next_dropped_ >= dropped_.size()) return false;
    const std::string& path = dropped_[next_dropped_++];
    if (FolderExists(path) == 1) {
      walker_ = std::make_unique<FolderWalker>(path, options_.job, walk_calls_, walk_counts_);
      if (!walker_->opened()) walk_calls_.unreadable(path);
      continue;
    }
    ++given_;
    run_->AddFile(JobFor(path), path);
    return true;
  }
}

bool DropRun::Feed(std::size_t ahead) {
  if (!run_ || stopped_) return true;
  // A question asked while feeding lets the window's events run: a feed
  // they start leaves the work to this one.
  if (feeding_) return false;
  feeding_ = true;
  while (!stopped_ && !exhausted_ && worker_.waiting() < ahead) {
    if (!FeedOne()) exhausted_ = true;
  }
  feeding_ = false;
  return stopped_ || exhausted_;
}

void DropRun::OnJobReport(const JobReport& report) {
  if (run_) run_->OnJobReport(report);
}

void DropRun::Stop() {
  if (stopped_) return;
  stopped_ = true;
  // The files not handed on, by the count taken at the start.
  if (files_ > given_) tally_.NoteStopped(files_ - given_);
  given_ = files_;
}

std::string DropRun::Finish() {
  if (run_) run_->Abandon();
  return tally_.Summary();
}

void DropRun::RunJob(JobCode code, JobInput input) { worker_.run(code, std::move(input)); }

void DropRun::OnFileOutcome(const BatchFileOutcome& outcome) {
  if (options_.outcome) options_.outcome(outcome);
  switch (outcome.verdict) {
    case BatchVerdict::kDone:
      tally_.NoteDone(outcome.job);
      return;
    case BatchVerdict::kStopped:
      tally_.NoteStopped();
      return;
    case BatchVerdict::kSkipped:
      tally_.NoteSkipped(outcome.path, WalkSkipReason(outcome.skip));
      return;
    case BatchVerdict::kFailed:
      tally_.NoteFailed(outcome.path, outcome.report ? ReasonOfMessage(*outcome.report) : outcome.refusal.caption);
      return;
    case BatchVerdict::kRefused:
      break;
  }
  if (outcome.report) {
    tally_.NoteRefused(outcome.path, ReasonOfMessage(*outcome.report));
    return;
  }
  tally_.NoteRefused(outcome.path, WithoutTrailingSpaces(outcome.refusal.caption));
  if (!outcome.no_key) return;
  // Without a usable key every other file would be refused the same way:
  // the box is shown once and nothing more is handed on.
  if (!no_key_told_) {
    no_key_told_ = true;
    const Refusal& r = outcome.refusal;
    (void)prompt_.Show(r.id, r.text, r.caption, r.style);
  }
  Stop();
}

}  // namespace vexo
