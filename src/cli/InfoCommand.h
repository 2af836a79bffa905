// vexo info FILE: the header of an encrypted file or a key file, listed as
// the Info report lists it.
#pragma once

#include "base/Translate.h"
#include "cli/CliCommand.h"

namespace vexo {

class InfoCommand final : public CliCommand {
 public:
  explicit InfoCommand(CliContext& context) : CliCommand(context) {}

  std::string_view Name() const override { return "info"; }
  std::string_view Summary() const override {
    // TRANSLATORS: A line of "vexo --help": the command "info" stays as it
    // is; keep the column where the description starts.
    return N_("info FILE             show the header of an encrypted file or key file");
  }
  std::string Help() const override;
  // Reads one file and nothing of the program's own.
  bool NeedsStartUp() const override { return false; }

  int Parse(const std::vector<std::string>& args, std::string& error) override;
  int Execute() override;

 private:
  std::string path_;
};

}  // namespace vexo
