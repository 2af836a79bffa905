// vexo encrypt FILE...: FILE.vxo beside each file, as Encrypt Now writes it.
#pragma once

#include "base/Translate.h"
#include "cli/FileJobCommand.h"

namespace vexo {

class EncryptCommand final : public FileJobCommand {
 public:
  explicit EncryptCommand(CliContext& context) : FileJobCommand(context, kEncryptJob) {}

  std::string_view Name() const override { return "encrypt"; }
  std::string_view Summary() const override {
    // TRANSLATORS: A line of "vexo --help": the command "encrypt" and the
    // extension .vxo stay as they are; keep the column where the
    // description starts.
    return N_("encrypt FILE...       write FILE.vxo beside each FILE");
  }
  std::string Help() const override;

 protected:
  int PrepareKey(CliPrompt& prompt) override;
};

}  // namespace vexo
