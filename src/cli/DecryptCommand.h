// vexo decrypt FILE.vxo...: each file back under its name without ".vxo",
// as Decrypt Now writes it. Without a key given, each file's key is loaded
// from the nickname its header names, as for a file opened with -ftd=.
#pragma once

#include <map>
#include <string>

#include "base/FileHelpers.h"
#include "base/Translate.h"
#include "cli/FileJobCommand.h"
#include "keys/KeyStore.h"

namespace vexo {

class DecryptCommand final : public FileJobCommand {
 public:
  explicit DecryptCommand(CliContext& context) : FileJobCommand(context, kDecryptJob) {}

  std::string_view Name() const override { return "decrypt"; }
  std::string_view Summary() const override {
    // TRANSLATORS: A line of "vexo --help": the command "decrypt" and the
    // extension .vxo stay as they are; keep the column where the
    // description starts.
    return N_("decrypt FILE.vxo...   write each file back without .vxo");
  }
  std::string Help() const override;

 protected:
  int PrepareKey(CliPrompt& prompt) override;
  int PrepareFile(CliPrompt& prompt, const std::string& path, const ParsedHeader* header) override;

 private:
  // The loads of the run's header nicknames: each key file is read once.
  struct Loaded {
    KeyLoadResult result = KeyLoadResult::kNoKey;
    std::string key_text;
    std::string nickname;
    ~Loaded() { WipeBytes(key_text.data(), key_text.size()); }
  };
  KeyLoadResult LoadOnce(std::string_view nickname_read);
  std::map<std::string, Loaded, std::less<>> loaded_;
};

}  // namespace vexo
