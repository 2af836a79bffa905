// vexo encrypt FILE...: FILE.vxo beside each file, as Encrypt Now writes it.
#pragma once

#include "cli/FileJobCommand.h"

namespace vexo {

class EncryptCommand final : public FileJobCommand {
 public:
  explicit EncryptCommand(CliContext& context) : FileJobCommand(context, kEncryptJob) {}

  std::string_view Name() const override { return "encrypt"; }
  std::string_view Summary() const override { return "encrypt FILE...       write FILE.vxo beside each FILE"; }
  std::string Help() const override;

 protected:
  int PrepareKey(CliPrompt& prompt) override;
};

}  // namespace vexo
