#include "cli/FileJobCommand.h"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <ostream>

#include "cli/BatchCommand.h"
#include "cli/CliProgress.h"
#include "app/JobNotes.h"
#include "app/KeyRing.h"
#include "app/JobReport.h"
#include "container/FileJob.h"
#include "base/FileHelpers.h"
#include "app/FileRequest.h"
#include "app/FileSide.h"
#include "app/RequestCycle.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"

namespace vexo {

namespace {

constexpr std::array<OptionRule, 7> kOptions{{
    {"-o", true},
    {"-r", false},
    {"-k", true},
    {"--key-stdin", false},
    {"--force", false},
    {"-q", false},
    {"-v", false},
}};

// What names RESULTING in messages when the result goes to standard output.
constexpr std::string_view kStandardOutput = N_("(standard output)");

// The signal that asked the running job to stop, and the flag the job looks
// at between chunks. Both are safe to touch from a signal handler.
volatile std::sig_atomic_t g_stop_signal = 0;
std::atomic<bool> g_stop_job{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void StopJobOnSignal(int signal_number) {
  g_stop_signal = signal_number;
  g_stop_job.store(true);
}

// While a job runs, SIGINT, SIGQUIT, SIGTERM and SIGHUP stop it at its next chunk, so
// that its incomplete output is removed; before and after, they act as usual.
class StopOnSignals {
 public:
  StopOnSignals() {
    g_stop_signal = 0;
    g_stop_job.store(false);
    struct sigaction action {};
    action.sa_handler = StopJobOnSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &old_[i]);
  }
  ~StopOnSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &old_[i], nullptr);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  static constexpr std::array<int, 4> kSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  std::array<struct sigaction, 4> old_{};
};

}  // namespace

int ExitCodeOf(JobResult result) {
  switch (result) {
    case JobResult::kOk:
      return kExitOk;
    case JobResult::kWrongKey:
      return kExitKey;
    default:
      return kExitFileFailed;
  }
}

std::string FileJobCommand::OptionsHelp() {
  std::string help;
  // TRANSLATORS: The options (-o, -r, -k, --key-stdin, --force, -q, -v, -h,
  // --help) stay as they are, and so does "vexo keys list"; OUT and NICK
  // name what goes there. Keep the column where the descriptions start.
  help.append(_("Options:\n"
                "  -o OUT        write OUT instead (one FILE only); -o - writes the result to\n"
                "                standard output\n"
                "  -r            a FILE that is a folder stands for every file below it\n"
                "  -k NICK       use the key saved as NICK (see 'vexo keys list')\n"
                "  --key-stdin   read the key as one line from standard input\n"
                "  --force       replace an existing output file without asking\n"
                "  -q            nothing but errors and warnings: no progress bar, no report\n"
                "                of success (a key that could not be checked is still told)\n"
                "  -v            say what was done also when standard error is not a terminal\n"
                "  -h, --help    this text\n"));
  help += "\n";
  // TRANSLATORS: --force is an option and stays as it is.
  help.append(_("An output is written under a temporary name beside it and takes its name\n"
                "only when whole; an existing output file is replaced then, and only with\n"
                "--force or a yes typed at the terminal. When standard input is not a\n"
                "terminal it is left alone and the file counts as failed. An output that is\n"
                "a folder, device or pipe is never replaced.\n"));
  help += "\n";
  help.append(_("A FILE must be a regular file: the header records its length before its\n"
                "data, so standard input ('-') cannot be read.\n"));
  help += "\n";
  // TRANSLATORS: -r is an option and stays as it is.
  help.append(_("Several FILEs, or -r, make one run: each file is checked in turn, the\n"
                "outputs are flushed to disk together, and a summary ends the run (done,\n"
                "refused, failed, skipped). With -r a folder gives every regular file below\n"
                "it; links, pipes and devices are skipped, never followed.\n"));
  help += "\n";
  // TRANSLATORS: The signal names and exit codes stay as they are.
  help.append(_("SIGINT (Ctrl-C), SIGQUIT (Ctrl-\\), SIGTERM and SIGHUP stop the job and\n"
                "remove its unfinished output; vexo then exits with 130, 131, 143 or 129.\n"));
  return help;
}

int FileJobCommand::Parse(const std::vector<std::string>& args, std::string& error) {
  ParsedArgs parsed;
  int code = kExitOk;
  if (!TakeOptions(args, kOptions, parsed, error, code)) return code;

  files_ = parsed.operands;
  if (const std::string* o = parsed.Value("-o")) output_ = *o;
  if (const std::string* k = parsed.Value("-k")) key_nickname_ = *k;
  key_stdin_ = parsed.Has("--key-stdin");
  force_ = parsed.Has("--force");
  quiet_ = parsed.Has("-q");
  verbose_ = parsed.Has("-v");
  recursive_ = parsed.Has("-r");

  if (files_.empty()) {
    error = _("no file named");
    return kExitUsage;
  }
  if (parsed.Value("-o") != nullptr && (output_.empty() || files_.size() > 1)) {
    // TRANSLATORS: -o is an option and stays as it is.
    error = output_.empty() ? _("-o needs a file name") : _("-o takes one input file only");
    return kExitUsage;
  }
  if (recursive_ && parsed.Value("-o") != nullptr) {
    // TRANSLATORS: -o and -r are options and stay as they are.
    error = _("-o cannot be combined with -r");
    return kExitUsage;
  }
  if (parsed.Value("-k") != nullptr && key_nickname_.empty()) {
    // TRANSLATORS: -k is an option and stays as it is.
    error = _("-k needs a nickname");
    return kExitUsage;
  }
  if (KeyNamed() && key_stdin_) {
    // TRANSLATORS: -k and --key-stdin are options and stay as they are.
    error = _("-k and --key-stdin cannot be combined");
    return kExitUsage;
  }
  if (quiet_ && verbose_) {
    // TRANSLATORS: -q and -v are options and stay as they are.
    error = _("-q and -v cannot be combined");
    return kExitUsage;
  }
  for (const std::string& file : files_) {
    if (file == "-") {
      // TRANSLATORS: "cat > FILE" is a command and stays as it is (FILE may be
      // translated).
      error = _("standard input ('-') cannot be read: the header records the file's length before its data. "
                "Save it to a file first (for example: cat > FILE)");
      return kExitUsage;
    }
  }
  return kExitOk;
}

bool FileJobCommand::ToStandardOutput() const { return output_ == "-"; }

Verbosity FileJobCommand::Talk() const {
  if (quiet_) return Verbosity::kQuiet;
  return verbose_ ? Verbosity::kVerbose : Verbosity::kNormal;
}

bool FileJobCommand::SaysWhatWasDone() {
  return Talk() == Verbosity::kVerbose || (Talk() == Verbosity::kNormal && console().ErrIsTerminal());
}

int FileJobCommand::Execute() {
  CliPrompt prompt(console(), force_, Talk());
  int worst = PrepareKey(prompt);
  if (worst != kExitOk) return worst;
  if (ToStandardOutput() && console().OutFd() < 0) {
    console().err() << "vexo: " << _("standard output cannot take the result here") << '\n';
    return kExitUsage;
  }
  if (recursive_ || files_.size() > 1) return WorstExit(worst, RunBatch(prompt));
  for (std::size_t i = 0; i < files_.size(); ++i) {
    worst = WorstExit(worst, RunFile(prompt, files_[i]));
    // A signal stops the whole run, with the signal's own exit code. One
    // that came when the last job had already finished its file stopped
    // nothing: the run is whole and says so.
    const bool last_file_done = i + 1 == files_.size() && !last_job_stopped_;
    if (g_stop_signal != 0 && !last_file_done) return 128 + g_stop_signal;
  }
  return worst;
}

// The key of each file of a batch, as a single file's run decides it.
class FileJobCommand::RunKeys final : public BatchKeys {
 public:
  RunKeys(FileJobCommand& command, CliPrompt& prompt) : command_(command), prompt_(prompt) {}
  bool WantsHeader() const override { return command_.KeyFromHeader(); }
  bool KeyFor(const std::string& path, const ParsedHeader* header, std::string& key_text,
              std::string& nickname) override {
    if (command_.PrepareFile(prompt_, path, header) != kExitOk) return false;
    key_text = command_.keys().key_text;
    if (command_.job_ == kEncryptJob) nickname = command_.HeaderNickname();
    return true;
  }

 private:
  FileJobCommand& command_;
  CliPrompt& prompt_;
};

int FileJobCommand::RunBatch(CliPrompt& prompt) {
  const BatchTalk talk{Talk(), SaysWhatWasDone(), console().ErrIsTerminal() && Talk() != Verbosity::kQuiet};
  int worst = kExitOk;
  {
    // A signal stops the job running, and the held outputs are removed.
    const StopOnSignals signals;
    CliBatch batch(console().err(), prompt, clock(), g_stop_job, [] { return static_cast<int>(g_stop_signal); },
                   talk);
    RunKeys keys(*this, prompt);
    BatchRun run(prompt, keys, batch, force_);
    batch.SetRun(&run);
    batch_ = &batch;
    if (talk.bar) CountOperands(batch);
    for (const std::string& operand : files_) {
      RunOperand(run, operand);
      if (g_stop_signal != 0) break;
    }
    worst = batch.Finish();
    batch_ = nullptr;
  }
  if (g_stop_signal != 0) return 128 + g_stop_signal;
  return worst;
}

int FileJobCommand::PrepareFile(CliPrompt&, const std::string&, const ParsedHeader*) { return kExitOk; }

const std::string& FileJobCommand::HeaderNickname() {
  if (!nickname_decided_) {
    const KeyRing& ring = keys();
    // A header names the key only when the key in force is the one saved
    // under that nickname: a key just loaded with -k is.
    const bool saved = KeyNamed() ? !ring.nickname.empty()
                                  : IsKeySavedUnder(ring.keys_folder, ring.master_key_text, ring.nickname, ring.key_text);
    header_nickname_ = saved ? ring.nickname : std::string();
    nickname_decided_ = true;
  }
  return header_nickname_;
}

int FileJobCommand::RunFile(CliPrompt& prompt, const std::string& path) {
  last_job_stopped_ = false;
  std::ostream& err = console().err();
  const std::string shown = Printable(path);
  if (path.size() > kPathCapacity) {
    err << shown << ": " << Fill(_("path longer than %s bytes"), {std::to_string(kPathCapacity)}) << '\n';
    return kExitFileFailed;
  }
  FixedText<kPathCapacity> name;
  FileNameOfPath(name, path);

  FileRequest request;
  request.job = job_;
  request.original_path = path;
  request.hand_over_original = true;
  request.resulting_path = output_.empty() ? ResultingPathFor(job_, path) : output_;
  if (ToStandardOutput()) {
    // Only a name for the messages: with a descriptor no file is made or
    // looked for under it.
    request.resulting_path = Tr(kStandardOutput);
    request.output_fd = console().OutFd();
  }
  if (request.resulting_path.size() > kPathCapacity) {
    err << Printable(request.resulting_path) << ": "
        << Fill(_("path longer than %s bytes"), {std::to_string(kPathCapacity)}) << '\n';
    return kExitFileFailed;
  }
  prompt.SetSubject(request.resulting_path);

  // The file is opened once: the header that names its key, the check and
  // the job all read it.
  ParsedHeader header;
  bool header_read = false;
  if (UniqueFd fd = OpenPath(path, O_RDONLY | O_NONBLOCK); fd.valid()) {
    header_read = KeyFromHeader() && ReadFileHeaderFrom(fd.get(), header) == HeaderReadResult::kOk;
    request.opened_original = std::make_shared<UniqueFd>(std::move(fd));
  }
  const int prepared = PrepareFile(prompt, path, header_read ? &header : nullptr);
  if (prepared != kExitOk) return prepared;

  request.key_text = keys().key_text;
  if (job_ == kEncryptJob) request.nickname = HeaderNickname();
  CheckedRequest checked = CheckFileRequest(request, prompt);
  WipeBytes(request.key_text.data(), request.key_text.size());
  if (checked.outcome != RequestOutcome::kJobRaised) {
    err << shown << ": " << Tr(request.job == kEncryptJob ? kEncryptNotCompletedStatus : kDecryptNotCompletedStatus)
        << '\n';
    // No usable key counts as a key failure; every other refusal as a file that failed.
    return checked.outcome == RequestOutcome::kNoUsableKey ? kExitKey : kExitFileFailed;
  }
  const int exit_code = RunCheckedJob(request.job, checked.input, Printable(name.view()));
  WipeBytes(checked.input.key_text.data(), checked.input.key_text.size());
  return exit_code;
}

int FileJobCommand::RunCheckedJob(JobCode code, const JobInput& input, const std::string& label) {
  std::ostream& err = console().err();
  if (input.output_fd >= 0) console().out().flush();
  CliProgress progress(err, console().ErrIsTerminal() && Talk() != Verbosity::kQuiet, label);
  JobReport report;
  {
    const StopOnSignals signals;
    report = RunJob(code, input, progress, clock(), &g_stop_job);
  }
  progress.Finish();

  const JobResult result = report.last_result;
  last_job_stopped_ = result == JobResult::kStopped;
  const BatchTalk talk{Talk(), SaysWhatWasDone(), false};
  (void)TellJobReport(err, report, talk, result == JobResult::kStopped ? static_cast<int>(g_stop_signal) : 0);
  err.flush();

  return ExitCodeOf(result);
}

}  // namespace vexo
