// vexo decrypt FILE.vxo...: each file back under its name without ".vxo",
// as Decrypt Now writes it. Without a key given, each file's key is loaded
// from the nickname its header names, as for a file opened with -ftd=.
#pragma once

#include "cli/FileJobCommand.h"

namespace vexo {

class DecryptCommand final : public FileJobCommand {
 public:
  explicit DecryptCommand(CliContext& context) : FileJobCommand(context, kDecryptJob) {}

  std::string_view Name() const override { return "decrypt"; }
  std::string_view Summary() const override { return "decrypt FILE.vxo...   write each file back without .vxo"; }
  std::string Help() const override;

 protected:
  int PrepareKey(CliPrompt& prompt) override;
  int PrepareFile(CliPrompt& prompt, const std::string& path) override;
};

}  // namespace vexo
