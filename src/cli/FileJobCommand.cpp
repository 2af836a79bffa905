#include "cli/FileJobCommand.h"

#include <algorithm>
#include <array>
#include <ostream>

#include "cli/CliProgress.h"
#include "app/JobReport.h"
#include "container/FileJob.h"
#include "base/FileHelpers.h"
#include "app/FileSide.h"
#include "app/RequestCycle.h"
#include "base/TextHelpers.h"

namespace vexo {

namespace {

constexpr std::array<OptionRule, 5> kOptions{{
    {"-o", true},
    {"-k", true},
    {"--key-stdin", false},
    {"--force", false},
    {"-q", false},
}};

// The request cycle refreshes the main window's status line; here the
// outcome is printed once the job has ended instead.
class NoStatusLine final : public MainView {
 public:
  void ShowStatus(std::string_view) override {}
};

}  // namespace

const char* FileJobCommand::OptionsHelp() {
  return "Options:\n"
         "  -o OUT        write OUT instead (one FILE only)\n"
         "  -k NICK       use the key saved as NICK (see 'vexo keys list')\n"
         "  --key-stdin   read the key as one line from standard input\n"
         "  --force       replace an existing output file without asking\n"
         "  -q            no progress bar\n"
         "  -h, --help    this text\n"
         "\n"
         "An existing output file is replaced only with --force or a yes typed at\n"
         "the terminal; when standard input is not a terminal it is left alone and\n"
         "the file counts as failed.\n";
}

int FileJobCommand::Parse(const std::vector<std::string>& args, std::string& error) {
  ParsedArgs parsed;
  if (!ParseArgs(args, kOptions, parsed, error)) return kExitUsage;
  SetHelpAsked(parsed.help);
  if (parsed.help) return kExitOk;

  files_ = parsed.operands;
  if (const std::string* o = parsed.Value("-o")) output_ = *o;
  if (const std::string* k = parsed.Value("-k")) key_nickname_ = *k;
  key_stdin_ = parsed.Has("--key-stdin");
  force_ = parsed.Has("--force");
  quiet_ = parsed.Has("-q");

  if (files_.empty()) {
    error = "no file named";
    return kExitUsage;
  }
  if (parsed.Value("-o") != nullptr && (output_.empty() || files_.size() > 1)) {
    error = output_.empty() ? "-o needs a file name" : "-o takes one input file only";
    return kExitUsage;
  }
  if (parsed.Value("-k") != nullptr && key_nickname_.empty()) {
    error = "-k needs a nickname";
    return kExitUsage;
  }
  if (KeyNamed() && key_stdin_) {
    error = "-k and --key-stdin cannot be combined";
    return kExitUsage;
  }
  return kExitOk;
}

int FileJobCommand::Execute() {
  CliPrompt prompt(console(), force_);
  state().mode = mode_;
  int worst = PrepareKey(prompt);
  if (worst != kExitOk) return worst;
  for (const std::string& path : files_) worst = WorstExit(worst, RunFile(prompt, path));
  return worst;
}

int FileJobCommand::PrepareFile(CliPrompt&, const std::string&) { return kExitOk; }

int FileJobCommand::RunFile(CliPrompt& prompt, const std::string& path) {
  ProgramState& s = state();
  std::ostream& err = console().err();

  // The ORIGINAL and RESULTING sides as the main window sets them.
  s.original_path.Clear();
  s.original_name.Clear();
  s.resulting_path.Clear();
  s.resulting_name.Clear();
  if (!s.original_path.Assign(path)) {
    err << path << ": path longer than " << s.original_path.kCapacity << " bytes\n";
    return kExitFileFailed;
  }
  FileNameOfPath(s.original_name, path);
  const std::string resulting =
      output_.empty() ? DeriveResulting(mode_, s.original_path.view(), s.original_name.view()).path : output_;
  if (!s.resulting_path.Assign(resulting)) {
    err << resulting << ": path longer than " << s.resulting_path.kCapacity << " bytes\n";
    return kExitFileFailed;
  }
  FileNameOfPath(s.resulting_name, resulting);

  const int prepared = PrepareFile(prompt, path);
  if (prepared != kExitOk) return prepared;

  NoStatusLine view;
  const RequestOutcome outcome =
      mode_ == kEncryptMode ? RunEncryptRequest(s, prompt, view) : RunDecryptRequest(s, prompt, view);
  if (outcome != RequestOutcome::kJobRaised) {
    err << path << ": " << s.TakeReportCopy().status_text << '\n';
    // No usable key counts as a key failure; every other refusal as a file that failed.
    return outcome == RequestOutcome::kNoUsableKey ? kExitKey : kExitFileFailed;
  }
  return RunTakenJob(path);
}

int FileJobCommand::RunTakenJob(const std::string& path) {
  ProgramState& s = state();
  std::ostream& err = console().err();

  // The job the request raised, taken as the worker takes it, and run here.
  JobInput input;
  const JobCode code = TakeJob(s, input);
  if (code == kNoJob) return kExitFileFailed;
  CliProgress progress(err, console().ErrIsTerminal() && !quiet_, s.original_name.str());
  const JobOutcome outcome =
      code == kEncryptJob ? RunEncryptJob(input, progress, clock()) : RunDecryptJob(input, progress);
  progress.Finish();
  s.job_running.store(false, std::memory_order_release);

  const JobMessage message = FailureMessage(input, outcome.failure);
  if (!message.text.empty() || !message.caption.empty()) err << FormatBox(message.caption, message.text) << '\n';
  const JobResult result = outcome.result();
  if (result != kJobOk || (console().ErrIsTerminal() && !quiet_))
    err << path << ": " << OutcomeStatus(code, outcome) << '\n';
  err.flush();

  if (result == kJobOk) return kExitOk;
  return result == kJobWrongKey ? kExitKey : kExitFileFailed;
}

}  // namespace vexo
