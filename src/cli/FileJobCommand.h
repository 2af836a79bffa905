// What `vexo encrypt` and `vexo decrypt` share: each file named becomes a
// FileRequest, checked as the window's requests are (CheckFileRequest, with
// the same texts), and a request that passes is run to its end on this
// thread by the runner the window's worker uses (RunJob).
#pragma once

#include <string>
#include <vector>

#include "app/FileRequest.h"
#include "cli/CliCommand.h"
#include "cli/CliPrompt.h"
#include "container/FileHeader.h"
#include "container/FileJob.h"

namespace vexo {

class BatchRun;
class CliBatch;

// The exit code of a file whose job ended with `result`, one file alone or
// in a batch: kExitOk, kExitKey for a wrong key, else kExitFileFailed.
int ExitCodeOf(JobResult result);

class FileJobCommand : public CliCommand {
 public:
  int Parse(const std::vector<std::string>& args, std::string& error) override;
  int Execute() override;

 protected:
  // job: kEncryptJob or kDecryptJob.
  FileJobCommand(CliContext& context, JobCode job) : CliCommand(context), job_(job) {}

  // Puts the key in force before the first file. kExitOk to go on.
  virtual int PrepareKey(CliPrompt& prompt) = 0;
  // Anything one file needs before its request: `header` is the header of
  // the file to decrypt, read from the file opened (none when it could not
  // be read, or its key does not come from it). kExitOk to go on.
  virtual int PrepareFile(CliPrompt& prompt, const std::string& path, const ParsedHeader* header);
  // Whether each file's key comes from its header's nickname (decrypt
  // without -k or --key-stdin).
  bool KeyFromHeader() const { return job_ == kDecryptJob && !KeyNamed() && !key_stdin_; }

  bool KeyNamed() const { return !key_nickname_.empty(); }
  const std::string& KeyNickname() const { return key_nickname_; }
  bool KeyFromStdin() const { return key_stdin_; }
  bool Quiet() const { return quiet_; }
  // -q, -v or neither, for the boxes and lines that only report.
  Verbosity Talk() const;
  // Success lines and notes: at a terminal, or anywhere with -v; never with -q.
  bool SaysWhatWasDone();
  bool ToStandardOutput() const;

  // The options both commands take and the rule for an existing output,
  // for their --help, in the user's language.
  static std::string OptionsHelp();

 private:
  class RunKeys;
  int RunFile(CliPrompt& prompt, const std::string& path);
  int RunCheckedJob(JobCode code, const JobInput& input, const std::string& label);
  // Several files or -r: one batch (BatchCommand.cpp).
  int RunBatch(CliPrompt& prompt);
  void RunOperand(BatchRun& run, const std::string& operand);
  void CountOperands(CliBatch& batch) const;
  // The nickname an encrypted file's header names: decided once per run.
  const std::string& HeaderNickname();

  const JobCode job_;
  std::vector<std::string> files_;
  bool last_job_stopped_ = false;  // the last file's job was stopped by a signal
  std::string output_;
  std::string key_nickname_;
  bool key_stdin_ = false;
  bool force_ = false;
  bool quiet_ = false;
  bool verbose_ = false;
  bool recursive_ = false;
  CliBatch* batch_ = nullptr;  // while a batch runs
  bool nickname_decided_ = false;
  std::string header_nickname_;
};

}  // namespace vexo
